#!/usr/bin/env bash
# Fuzz throughput per parser target: builds the libFuzzer targets with
# clang (CORVANE_FUZZ=ON, ASan + UBSan) and runs each for a fixed time from
# its seed corpus, printing executions per second, total executions and
# whether it crashed. Not a test: figures.
#   bash bench/fuzz_throughput.sh [seconds per target, default 60] [target ...]
# Needs clang and libclang-rt-14-dev (libFuzzer runtime).
set -euo pipefail
SECS=${1:-60}
shift || true
SRC=$(cd "$(dirname "$0")/.." && pwd)
B=${FUZZ_BUILD:-$SRC/build-fuzz}
if [ ! -f "$B/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$SRC" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_SANITIZE=ON >/dev/null
fi
targets=${*:-$(cd "$SRC/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')}
# shellcheck disable=SC2086
ninja -C "$B" -j2 $targets >/dev/null
printf '%-24s %10s %14s %8s\n' target exec/s executions result
for t in $targets; do
  corpus=$(mktemp -d)
  cp -r "$SRC/fuzz/corpus/${t%_fuzz}/." "$corpus/" 2>/dev/null || true
  log=$(mktemp)
  rc=0
  "$B/$t" -max_total_time="$SECS" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 "$corpus" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  eps=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  res=ok
  [ "$rc" = 0 ] || res="CRASH ($(grep -m1 -o 'ERROR: [A-Za-z]*Sanitizer: [a-z-]*\|deadly signal\|out-of-memory\|timeout' "$log" || echo rc=$rc))"
  printf '%-24s %10s %14s %8s\n' "$t" "${eps:-?}" "${runs:-?}" "$res"
  rm -rf "$corpus" "$log"
done
