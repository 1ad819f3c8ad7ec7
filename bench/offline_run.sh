#!/usr/bin/env bash
# Wall time and peak RSS of one whole run of the program with no network at
# all (a network namespace holding only loopback). Not a test: figures only.
#   bash bench/offline_run.sh build/corvane-cli [extra options]
set -euo pipefail
BIN=$(readlink -f "${1:-build/corvane-cli}")
shift || true
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
unshare -rn sh -c 'ip link set lo up; exec /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1' sh \
  "$BIN" -json -no-auto-update "$@" || true
read -r wall rss <time.txt
echo "offline run: wall ${wall}s, peak RSS $((rss / 1024)) MiB (${rss} KiB)"
