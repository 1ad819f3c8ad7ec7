#!/usr/bin/env bash
# The installed package at work, in a root where apt has installed it
# (clean_root.sh and apt_repo.sh call it from mmdebstrap's customize hook;
# it runs on the host, as root):
#   corvane-cli -version and -h, then two whole runs in a network namespace
#   that has nothing but loopback (no packet can leave the machine): one as
#   an ordinary user (-json -no-auto-update), one as root (-stdout, with the
#   update check tried and failing offline, XDG_CACHE_HOME set);
# then the geolocation cache folder must be in each user's cache directory,
# nothing under /usr may have changed and no report may land in /.
# Usage: installed_checks.sh ROOT
set -euo pipefail
R=$1
fail() { echo "FAIL: $*"; exit 1; }
show() { echo "\$ $*"; }
# Every run: in a fresh network namespace with only loopback up, chrooted.
offline() { unshare -n sh -c 'ip link set lo up && exec chroot "$@"' sh "$R" "$@"; }

show "dpkg-query -W -f '\${Package} \${Version}\\n\${Depends}\\n' corvane-cli"
chroot "$R" dpkg-query -W -f '${Package} ${Version}\n${Depends}\n' corvane-cli
show "dpkg -L corvane-cli"
chroot "$R" dpkg -L corvane-cli
# The program reports the upstream version the package's version starts with
# (4.0.0 for 4.0.0, 4.0.0+deb13 and 4.0.0+deb13u1 alike).
pkg_version=$(chroot "$R" dpkg-query -W -f '${Version}' corvane-cli)
upstream=${pkg_version%%[+~-]*}

show "corvane-cli -version"
out=$(offline corvane-cli -version)
echo "$out"
[ "$out" = "corvane-cli $upstream" ] || fail "-version printed '$out', the package is $pkg_version"

show "corvane-cli -h   (usage on standard error, exit status 1)"
rc=0
offline corvane-cli -h 2>"$R/tmp/usage" || rc=$?
cat "$R/tmp/usage"
echo "(exit status $rc)"
[ "$rc" = 1 ] || fail "-h exit status $rc"
grep -q '^  -version$' "$R/tmp/usage" || fail "usage lacks -version"

chroot "$R" useradd --create-home --shell /bin/bash ana
touch "$R/tmp/before-runs"
sleep 1

show "su ana: cd ~ && corvane-cli -json -no-auto-update > run.json   (network namespace: lo only)"
start=$(date +%s)
rc=0
offline /usr/sbin/runuser -u ana -- env -i HOME=/home/ana PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 \
  sh -c 'cd /home/ana && corvane-cli -json -no-auto-update >run.json 2>run.err' || rc=$?
echo "(exit status $rc, $(( $(date +%s) - start )) s)"
cat "$R/home/ana/run.err"
[ "$rc" = 0 ] || fail "-json run exit status $rc"
python3 - "$R/home/ana/run.json" "$upstream" <<'PY' || fail "JSON document"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["Version"] == sys.argv[2], d["Version"]
print("JSON: %d top-level keys, Version %s, Sys.Hostname %r, WAN %s" % (
    len(d), d["Version"], (d.get("Sys") or {}).get("Hostname"), "null" if d["WAN"] is None else "present"))
PY

show "root: XDG_CACHE_HOME=/var/tmp/xdg corvane-cli -stdout   (lo only)"
start=$(date +%s)
rc=0
offline env -i HOME=/root XDG_CACHE_HOME=/var/tmp/xdg PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 TZ=America/Sao_Paulo \
  sh -c 'cd /root && corvane-cli -stdout >/root/run.txt 2>/root/run.err' || rc=$?
echo "(exit status $rc, $(( $(date +%s) - start )) s)"
[ "$rc" = 0 ] || fail "-stdout run exit status $rc"
head -n 12 "$R/root/run.txt"
echo "..."
tail -n 3 "$R/root/run.txt"

show "find / -xdev -newer /tmp/before-runs -path '*corvane*'   (what the runs left)"
(cd "$R" && find . -xdev -newer tmp/before-runs \( -path '*corvane*' -o -name 'run.*' \) | sort)
[ -d "$R/home/ana/.cache/corvane" ] || fail "no cache folder in ana's ~/.cache"
[ "$(chroot "$R" stat -c %U /home/ana/.cache/corvane)" = ana ] || fail "ana's cache folder not owned by ana"
[ -d "$R/var/tmp/xdg/corvane" ] || fail "no cache folder under XDG_CACHE_HOME"
[ ! -e "$R/root/.cache/corvane" ] || fail "root's run ignored XDG_CACHE_HOME"
changed=$(cd "$R" && find usr -newer tmp/before-runs | head)
[ -z "$changed" ] || fail "the runs changed files under /usr: $changed"
ls "$R"/*.txt "$R"/corvane_* 2>/dev/null && fail "a report landed in /"
echo "installed package: ok"
