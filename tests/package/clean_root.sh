#!/usr/bin/env bash
# The package on a clean machine: bootstraps a minimal Debian 12 root
# (mmdebstrap, apt variant: essential packages and apt only), lets apt
# install the .deb there so that its Depends are resolved from the Debian
# mirror, and runs the installed program inside (installed_checks.sh):
#   corvane-cli -version, corvane-cli -h, and two whole runs in a network
#   namespace that has nothing but loopback (no packet can leave), one as an
#   ordinary user (-json -no-auto-update) and one as root (-stdout,
#   XDG_CACHE_HOME), then checks the geolocation cache folder is in each
#   user's cache directory and that nothing under /usr changed.
# The per-release packages of dev.sh packages are proven from their apt
# repository instead: apt_repo.sh.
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
mkdir -p dist
LOG=$PWD/dist/clean_root.log

echo "package: $DEB ($(stat -c %s "$DEB") bytes)"
start=$(date +%s)
# The customize hooks run on the host once the root is complete; the root
# itself is thrown away (null format).
rc=0
mmdebstrap --variant=apt --format=null \
  --customize-hook="cp '$DEB' \"\$1/tmp/\"" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/$(basename "$DEB")" \
  --customize-hook="bash '$PWD/tests/package/installed_checks.sh' \"\$1\"" \
  bookworm /dev/null \
  "deb http://deb.debian.org/debian bookworm main" \
  "deb http://deb.debian.org/debian bookworm-updates main" \
  "deb http://deb.debian.org/debian-security bookworm-security main" 2>&1 | tee "$LOG" || rc=$?
echo "bootstrap, install and runs: $(( $(date +%s) - start )) s, exit status $rc" | tee -a "$LOG"
exit "$rc"
