#!/usr/bin/env bash
# Builds the binary package of a prepared source tree inside a clean root of
# one Debian release, bootstrapped by mmdebstrap from the Debian mirror and
# thrown away afterwards (what sbuild does, with one tool and no state kept
# between builds):
#   1. buildd variant (essential, apt, build-essential) plus lintian and
#      passwd (useradd, for the build user);
#   2. the tree's Build-Depends installed by `apt-get build-dep` from its
#      debian/control, so the release's own compiler and libraries are used
#      and ${shlibs:Depends} names that release's library packages;
#   3. dpkg-buildpackage -b as an unprivileged user, in a network namespace
#      with nothing but loopback (the build may not fetch anything);
#   4. that release's lintian on the .changes (the .deb and its .buildinfo):
#      an error or a warning fails the build.
# Usage (as root): build_release.sh RELEASE SOURCE-DIR OUT-DIR
# OUT-DIR receives the .deb, .buildinfo, .changes, build.log, lintian.log and
# warnings.txt (the compiler's warnings, one per line, file:line: text).
# DEB_BUILD_OPTIONS defaults to "parallel=2 nocheck" (the tests run in CI's
# own build; the machine's two cores are shared).
set -euo pipefail
[ $# = 3 ] || { echo "usage: $0 RELEASE SOURCE-DIR OUT-DIR" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "run as root (mmdebstrap's root mode, unshare -n)" >&2; exit 2; }
release=$1
src=$(readlink -f "$2")
out=$3
mkdir -p "$out"
out=$(readlink -f "$out")
name=$(basename "$src")
# The .changes of a binary build: corvane-cli_VERSION_ARCH.changes.
changes=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Source)_$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)_$(dpkg --print-architecture).changes
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
build_options=${DEB_BUILD_OPTIONS:-parallel=2 nocheck}
[ -f "$src/debian/changelog" ] || { echo "$src: no debian/changelog" >&2; exit 2; }
rm -f "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes "$out"/build.log "$out"/lintian.log "$out"/warnings.txt

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Runs on the host once the root is complete; $1 is the root.
cat >"$WORK/build.sh" <<'EOF'
set -euo pipefail
R=$1 src=$2 out=$3 name=$4 build_options=$5 changes=$6
in_root() { chroot "$R" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
step() { printf '%s: %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }

mkdir -p "$R/build"
cp -a "$src" "$R/build/"
step "build dependencies (apt-get build-dep)"
in_root DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends "/build/$name" >"$out/build-deps.log" 2>&1 ||
  { tail -n 30 "$out/build-deps.log" >&2; exit 1; }
in_root useradd --create-home builder
chown -R "$(chroot "$R" id -u builder):$(chroot "$R" id -g builder)" "$R/build"

step "dpkg-buildpackage -b (no network, as an unprivileged user)"
start=$(date +%s)
rc=0
unshare -n chroot "$R" /usr/sbin/runuser -u builder -- env -i HOME=/home/builder \
  PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEB_BUILD_OPTIONS="$build_options" \
  bash -c "cd /build/$name && TIMEFORMAT='%U %S' && time dpkg-buildpackage -b -us -uc" >"$out/build.log" 2>&1 || rc=$?
# The last line of the log is the build's processor time (user, system):
# with other work on the machine, the wall-clock time alone says little.
cpu=$(tail -n 1 "$out/build.log" | awk 'NF == 2 { printf "%d", $1 + $2 }')
step "dpkg-buildpackage: exit status $rc, $(( $(date +%s) - start )) s (processor time ${cpu:-?} s)"
if [ "$rc" != 0 ]; then
  tail -n 40 "$out/build.log" >&2
  echo "package build failed; full log: $out/build.log" >&2
  exit 1
fi
# The compiler's warnings, each once, the source path made relative. A
# warning raised inside a system header (libstdc++ code inlined into ours)
# is listed at the last line of our own sources named before it.
awk '
  match($0, /\/build\/[^\/ ]+\/[^: ]+:[0-9]+(:[0-9]+)?/) {
    here = substr($0, RSTART, RLENGTH); sub(/^\/build\/[^\/]+\//, "", here)
  }
  /^[^ ]+:[0-9]+(:[0-9]+)?: warning: / {
    if (/^\/build\//) { line = $0; sub(/^\/build\/[^\/]+\//, "", line); print line }
    else print here ": in " $0
  }' "$out/build.log" | sort -u >"$out/warnings.txt"
cp "$R/build/"*.deb "$R/build/"*.buildinfo "$R/build/"*.changes "$out/"

step "lintian $(chroot "$R" dpkg-query -W -f '${Version}' lintian)"
rc=0
chroot "$R" /usr/sbin/runuser -u builder -- env -i HOME=/home/builder PATH=/usr/bin:/bin LANG=C.UTF-8 \
  lintian --fail-on error,warning --display-info "/build/$changes" >"$out/lintian.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || { echo "lintian: exit status $rc" >&2; exit 1; }
EOF

mmdebstrap --variant=buildd --include=lintian,passwd --format=null \
  --customize-hook="bash '$WORK/build.sh' \"\$1\" '$src' '$out' '$name' '$build_options' '$changes'" \
  "$release" /dev/null \
  "deb $mirror $release main" \
  "deb $mirror $release-updates main" \
  "deb $security $release-security main" >"$out/mmdebstrap.log" 2>&1 || {
    rc=$?
    grep -v '^I: ' "$out/mmdebstrap.log" | tail -n 40 >&2
    echo "build in a clean $release root failed (exit status $rc); log: $out/mmdebstrap.log" >&2
    exit "$rc"
  }
grep -E '^[0-9]{2}:[0-9]{2}:[0-9]{2}: ' "$out/mmdebstrap.log" >&2 || true
cat "$out/lintian.log" >&2
