#!/usr/bin/env bash
# The package on a clean machine: bootstraps a minimal Debian 12 root
# (mmdebstrap, apt variant: essential packages and apt only), lets apt
# install the .deb there so that its Depends are resolved from the Debian
# mirror, and runs the installed program inside:
#   corvane-cli -version, corvane-cli -h, and two whole runs in a network
#   namespace that has nothing but loopback (no packet can leave),
#   one as an ordinary user (-json) and one as root (-stdout, XDG_CACHE_HOME),
# then checks the geolocation cache folder is in each user's cache
# directory and that nothing under /usr changed.
# The bootstrap needs the Debian mirror; the program itself never has a
# network. Run as root (mmdebstrap's root mode, unshare -n).
# Usage: bash tests/package/clean_root.sh [dist/corvane-cli_VERSION_amd64.deb]
# The transcript is also written to dist/clean_root.log.
set -euo pipefail
cd "$(dirname "$0")/../.."
DEB=${1:-}
if [ -z "$DEB" ]; then
  DEB=$(ls -t dist/corvane-cli_*_amd64.deb 2>/dev/null | head -n 1 || true)
  [ -n "$DEB" ] || { echo "no dist/corvane-cli_*_amd64.deb: run bash scripts/dev.sh package first" >&2; exit 2; }
fi
DEB=$(readlink -f "$DEB")
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p dist
LOG=$PWD/dist/clean_root.log

# Runs on the host after the package is installed; $1 is the root.
cat >"$WORK/checks.sh" <<'EOF'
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

show "corvane-cli -version"
out=$(offline corvane-cli -version)
echo "$out"
[ "$out" = "corvane-cli 4.0.0" ] || fail "-version printed '$out'"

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

show "su ana: cd ~ && corvane-cli -json > run.json   (network namespace: lo only)"
start=$(date +%s)
rc=0
offline /usr/sbin/runuser -u ana -- env -i HOME=/home/ana PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 \
  sh -c 'cd /home/ana && corvane-cli -json >run.json 2>run.err' || rc=$?
echo "(exit status $rc, $(( $(date +%s) - start )) s)"
cat "$R/home/ana/run.err"
[ "$rc" = 0 ] || fail "-json run exit status $rc"
python3 - "$R/home/ana/run.json" <<'PY' || fail "JSON document"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["Version"] == "4.0.0", d["Version"]
print("JSON: %d top-level keys, Version %s, Sys.Hostname %r, WAN %s" % (
    len(d), d["Version"], (d.get("Sys") or {}).get("Hostname"), "null" if d["WAN"] is None else "present"))
PY

show "root: XDG_CACHE_HOME=/var/tmp/xdg corvane-cli -stdout -out /ignored   (lo only)"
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
echo "clean root: ok"
EOF

echo "package: $DEB ($(stat -c %s "$DEB") bytes)"
start=$(date +%s)
# The customize hooks run on the host once the root is complete; the root
# itself is thrown away (null format).
rc=0
mmdebstrap --variant=apt --format=null \
  --customize-hook="cp '$DEB' \"\$1/tmp/\"" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/$(basename "$DEB")" \
  --customize-hook="bash '$WORK/checks.sh' \"\$1\"" \
  bookworm /dev/null \
  "deb http://deb.debian.org/debian bookworm main" \
  "deb http://deb.debian.org/debian bookworm-updates main" \
  "deb http://deb.debian.org/debian-security bookworm-security main" 2>&1 | tee "$LOG" || rc=$?
echo "bootstrap, install and runs: $(( $(date +%s) - start )) s, exit status $rc" | tee -a "$LOG"
exit "$rc"
