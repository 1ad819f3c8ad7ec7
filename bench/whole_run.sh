#!/usr/bin/env bash
# Wall time and peak RSS of one whole run of the program in the simulated
# internet (tests/e2e/simnet): the healthy network and no network at all.
# Not a test: figures only. Each scenario runs alone (one namespace at a
# time) so the figures are its own; per-step times come from the progress
# lines. Use an optimised build for meaningful figures:
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && ninja -C build corvane-cli
#   bash bench/whole_run.sh build/corvane-cli
set -euo pipefail
BIN=$(readlink -f "${1:-build/corvane-cli}")
HERE=$(cd "$(dirname "$0")" && pwd)
out=$(SIMNET_BENCH=1 SIMNET_KEEP=1 SIMNET_JOBS=1 bash "$HERE/../tests/e2e/simnet/simnet.sh" "$BIN" healthy nonet)
WORK=$(sed -n 's/^simnet: bench results in //p' <<<"$out")
trap 'rm -rf "$WORK"' EXIT
for sc in healthy nonet; do
  read -r wall rss <"$WORK/$sc/text.time"
  echo "== $sc: wall ${wall}s, peak RSS $((rss / 1024)) MiB (${rss} KiB), exit $(cat "$WORK/$sc/text.rc")"
  # Duration of each step: from its progress line to the next one.
  awk -F'\t' 'NR > 1 { printf "  %7.2fs  %s\n", $1 - t, l } { t = $1; l = $2 }' "$WORK/$sc/text.steps" |
    sort -rn | head -n "${STEPS:-8}"
done
