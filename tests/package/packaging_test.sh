#!/usr/bin/env bash
# Packaging against the program and the set-up script: one version
# everywhere, Build-Depends and Depends in step with scripts/dev.sh, the
# install target's layout, and the bash completion.
# Usage: packaging_test.sh BUILT-PROGRAM (in its CMake build folder)
set -euo pipefail
BIN=$(readlink -f "$1")
BUILD=$(dirname "$BIN")
SRC=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. -version and --version: the version line alone, status 0, at once: with
# no network at all and HOME pointing nowhere writable, nothing is tried
# (the update check and the geolocation cache are never reached).
for flag in -version --version; do
  rc=0
  HOME=/nonexistent XDG_CACHE_HOME= unshare -rn "$BIN" "$flag" >"$WORK/out" 2>"$WORK/err" || rc=$?
  [ "$rc" = 0 ] || fail "$flag exit status $rc"
  [ ! -s "$WORK/err" ] || fail "$flag wrote to standard error: $(cat "$WORK/err")"
  printf 'corvane-cli %s\n' "$(sed -n 's/^project(corvane-cli VERSION \([0-9.]*\) .*/\1/p' "$SRC/CMakeLists.txt")" |
    cmp -s - "$WORK/out" || fail "$flag printed '$(cat "$WORK/out")', not the CMake project version"
done
# The same inside a namespace where the release server's name leads to a
# local listener: -version must not connect, while a run that stops right
# after the update check (-send-zuq without -phone) does, which shows the
# listener would have seen it.
release_host=$(sed -n 's/^CORVANE_RELEASE_HOST:STRING=//p' "$BUILD/CMakeCache.txt")
echo "127.0.0.1 $release_host" >"$WORK/hosts"
unshare -rnm bash -c '
  ip link set lo up && mount --bind "$1/hosts" /etc/hosts || exit 1
  python3 -c "
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((\"127.0.0.1\", 443)); s.listen(8)
open(sys.argv[1] + \"/ready\", \"w\").close()
while True:
    c, _ = s.accept()
    with open(sys.argv[1] + \"/accepted\", \"a\") as f: f.write(sys.argv[2] + \"\\n\")
    c.close()
" "$1" x &
  for _ in $(seq 50); do [ -e "$1/ready" ] && break; sleep 0.1; done
  "$2" -version >/dev/null
  sleep 0.5
  [ -e "$1/accepted" ] && echo version >"$1/culprit"
  "$2" -send-zuq >/dev/null 2>&1
  kill %1
' _ "$WORK" "$BIN"
[ ! -e "$WORK/culprit" ] || fail "-version contacted the release server"
[ -e "$WORK/accepted" ] || fail "control run never reached the local release server; the check above proves nothing"

version=$("$BIN" -version | cut -d' ' -f2)
changelog=$(sed -n '1s/^corvane-cli (\([^)]*\)).*/\1/p' "$SRC/debian/changelog")
[ "${changelog%%-*}" = "$version" ] || fail "debian/changelog is at $changelog, the program at $version"

# 2. debian/control against scripts/dev.sh: PACKAGES is exactly the
# Build-Depends plus the run-time programs of Depends.
dev_packages=$(bash -c 'source <(sed -n "/^PACKAGES=(/,/^)/p" "$1"); printf "%s\n" "${PACKAGES[@]}"' _ "$SRC/scripts/dev.sh" | sort)
field() {  # field NAME: package names of a debian/control relation field
  awk -v f="$1" '$0 ~ "^"f":" { on = 1; sub("^"f":", ""); print; next } /^[A-Z#]/ { on = 0 } on' "$SRC/debian/control" |
    tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/\$\{[^}]*\}//; s/^[[:space:]]+|[[:space:]]+$//g' | grep -v '^$' | sort -u
}
build_deps=$(field Build-Depends | grep -vx 'debhelper-compat')
depends=$(field Depends)
want=$(printf '%s\n%s\n' "$build_deps" "$depends" | sort -u)
[ "$want" = "$dev_packages" ] ||
  fail "scripts/dev.sh PACKAGES and debian/control differ: $(diff <(echo "$dev_packages") <(echo "$want") | grep '^[<>]' | tr '\n' ' ')"
grep -q '^PACKAGE_PACKAGES=(.*\bdebhelper\b' "$SRC/scripts/dev.sh" || fail "dev.sh package does not install debhelper"

# 3. cmake --install: the package's layout, and nothing else.
DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr >/dev/null
(cd "$WORK/root" && find . -type f | sort) >"$WORK/filelist"
cat >"$WORK/want" <<'EOF'
./usr/bin/corvane-cli
./usr/share/bash-completion/completions/corvane-cli
./usr/share/corvane-cli/corvane-cli.schema.json
./usr/share/doc/corvane-cli/changelog.gz
./usr/share/doc/corvane-cli/copyright
./usr/share/man/man1/corvane-cli.1.gz
EOF
diff -u "$WORK/want" "$WORK/filelist" >&2 || fail "installed files"
gzip -dc "$WORK/root/usr/share/man/man1/corvane-cli.1.gz" | cmp -s - "$SRC/docs/corvane-cli.1" || fail "installed manual differs"
# Bytes 4-7 of a gzip header are its time stamp: zero when made with -n.
[ "$(od -An -tx1 -j4 -N4 "$WORK/root/usr/share/man/man1/corvane-cli.1.gz" | tr -d ' ')" = 00000000 ] ||
  fail "manual gzip carries a time stamp (not reproducible)"
[ -x "$WORK/root/usr/bin/corvane-cli" ] || fail "installed program not executable"
"$BIN" -json-schema | cmp -s - "$WORK/root/usr/share/corvane-cli/corvane-cli.schema.json" ||
  fail "installed schema differs from -json-schema"

# 4. Bash completion, driven the way bash drives it: COMP_WORDS/COMP_CWORD
# in, COMPREPLY out. Each case: the words (the last is being completed) and
# the sorted, space-separated replies expected.
mkdir -p "$WORK/files/rdir" "$WORK/files/rdir2"
touch "$WORK/files/report.txt" "$WORK/files/rules.txt"
all_opts=$({ "$BIN" -h 2>&1 || true; } | sed -n 's/^  \(-[a-z0-9-]*\).*/\1/p' | sort | tr '\n' ' ')
F=$WORK/files
cases=(
  "-|$all_opts"
  "--sch|--schedule-hours --schedule-out "
  "-json -no-a|-no-anonymize -no-auto-update "
  "-out $F/r|$F/rdir $F/rdir2 $F/report.txt $F/rules.txt "
  "--out=$F/rep|$F/report.txt "
  "-schedule-out $F/r|$F/rdir $F/rdir2 "
  "-replay |"
  "-nome |"
  "-- -|"
  "-versio|-version "
)
for c in "${cases[@]}"; do
  words=${c%%|*}
  want=${c#*|}
  got=$(bash -c '
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS=("$3" "${COMP_WORDS[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _corvane_cli
    printf "%s\n" "${COMPREPLY[@]}" | grep -v "^$" | sort | tr "\n" " "
  ' _ "$SRC/packaging/bash-completion/corvane-cli" "$words" "$BIN")
  [ "$got" = "$want" ] || fail "completion of '$words': got '$got', want '$want'"
done

# 5. The systemd service and timer the package ships (disabled): systemd's
# own check finds nothing, with the program and its manual taken from the
# installed tree above; the options the service passes are accepted (an
# option error would stop every run), and it writes only where it may.
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$WORK/units"
  sed "s|/usr/bin/corvane-cli|$WORK/root/usr/bin/corvane-cli|" "$SRC/debian/corvane-cli.service" \
    >"$WORK/units/corvane-cli.service"
  cp "$SRC/debian/corvane-cli.timer" "$WORK/units/"
  out=$(MANPATH="$WORK/root/usr/share/man" systemd-analyze verify \
    "$WORK/units/corvane-cli.service" "$WORK/units/corvane-cli.timer" 2>&1) ||
    fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
else
  echo "note: systemd-analyze missing, units not verified" >&2
fi
unit=$SRC/debian/corvane-cli.service
grep -qx 'DynamicUser=yes' "$unit" || fail "service not run as a dynamic user"
grep -q '^WantedBy=timers.target$' "$SRC/debian/corvane-cli.timer" || fail "timer not installable"
grep -q 'dh_installsystemd --no-enable --no-start' "$SRC/debian/rules" || fail "units enabled on install"
args=$(sed -n 's|^ExecStart=/usr/bin/corvane-cli ||p' "$unit" | sed 's|%S|/var/lib|g; s|%t|/run|g')
# shellcheck disable=SC2086
"$BIN" $args -version >/dev/null || fail "the service's options are refused: $args"
grep -q -- '-metrics /run/corvane-cli/corvane.prom' <<<"$args" || fail "metrics not in the runtime folder: $args"
echo ok
