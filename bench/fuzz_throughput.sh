#!/usr/bin/env bash
# Fuzz throughput per parser target: builds the libFuzzer targets with
# clang (CORVANE_FUZZ=ON, ASan + UBSan) and runs each, one at a time in one
# process, from a copy of its seed corpus, for a set time or a set number of
# executions. Prints per target: executions per second, total executions,
# coverage (libFuzzer's "cov:" edge count at the end of the run; it counts
# what the build instrumented) and findings (crash, leak, timeout or
# out-of-memory inputs written, with the first error's kind). Not a test:
# figures.
#   bash bench/fuzz_throughput.sh [seconds per target, default 60] [target ...]
#   RUNS=10000000 bash bench/fuzz_throughput.sh [target ...]
# With RUNS each target runs that many inputs (-runs=); a number of seconds
# given as well caps each run at that time too. Reproducers of findings
# are kept under $FUZZ_FINDINGS (default build-fuzz/findings/<target>/).
# FUZZ_TIMEOUT (seconds, default 10) is libFuzzer's per-input limit; it
# counts wall time, so a campaign run at low priority beside other work
# needs a larger one, or starved inputs are reported as hangs.
# Needs clang and libclang-rt-14-dev (libFuzzer runtime).
set -euo pipefail
SECS=
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  SECS=$1
  shift
fi
RUNS=${RUNS:-}
TIMEOUT=${FUZZ_TIMEOUT:-10}
if ! [[ $TIMEOUT =~ ^[0-9]+$ ]]; then
  echo "FUZZ_TIMEOUT must be a whole number of seconds, not '$TIMEOUT'" >&2
  exit 2
fi
if [ -n "$RUNS" ] && ! [[ $RUNS =~ ^[0-9]+$ ]]; then
  echo "RUNS must be a whole number of executions, not '$RUNS'" >&2
  exit 2
fi
[ -n "$RUNS" ] || SECS=${SECS:-60}
SRC=$(cd "$(dirname "$0")/.." && pwd)
B=${FUZZ_BUILD:-$SRC/build-fuzz}
FINDINGS=${FUZZ_FINDINGS:-$B/findings}
if [ ! -f "$B/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$SRC" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF -DCORVANE_SANITIZE=ON >/dev/null
fi
targets=${*:-$(cd "$SRC/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')}
# shellcheck disable=SC2086
ninja -C "$B" -j2 $targets >/dev/null

limits=()
mode=
if [ -n "$RUNS" ]; then
  limits+=("-runs=$RUNS")
  mode="$RUNS executions"
fi
if [ -n "$SECS" ]; then
  limits+=("-max_total_time=$SECS")
  mode="${mode:+$mode, at most }$SECS s"
fi
echo "per target: $mode"
printf '%-24s %10s %14s %7s  %s\n' target exec/s executions cov findings
for t in $targets; do
  corpus=$(mktemp -d)
  cp -r "$SRC/fuzz/corpus/${t%_fuzz}/." "$corpus/" 2>/dev/null || true
  art="$FINDINGS/$t"
  mkdir -p "$art"
  log=$(mktemp)
  stamp=$(mktemp)
  rc=0
  "$B/$t" "${limits[@]}" -print_final_stats=1 -rss_limit_mb=2048 -timeout="$TIMEOUT" \
    -artifact_prefix="$art/" "$corpus" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  eps=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # The last status line ("#N DONE cov: ..." or the last "pulse"/"NEW"
  # line before a finding) carries the coverage reached.
  cov=$(grep -o ' cov: [0-9]*' "$log" | tail -1 | tr -dc '0-9' || true)
  found=$(find "$art" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -newer "$stamp" | wc -l)
  res=none
  if [ "$rc" != 0 ] || [ "$found" != 0 ]; then
    kind=$(grep -m1 -o 'ERROR: [A-Za-z]*Sanitizer: [a-z-]*\|runtime error: [a-z ]*\|deadly signal\|out-of-memory\|ERROR: libFuzzer: timeout\|detected memory leaks' "$log" || echo "rc=$rc")
    res="$found ($kind) in $art"
  fi
  printf '%-24s %10s %14s %7s  %s\n' "$t" "${eps:-?}" "${runs:-?}" "${cov:-?}" "$res"
  rm -rf "$corpus" "$log" "$stamp"
done
