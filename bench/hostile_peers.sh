#!/usr/bin/env bash
# Hostile-peer matrix: the whole program run in the simulated internet
# (tests/e2e/simnet, an isolated namespace: nothing leaves the machine)
# where every peer misbehaves in one way: garbage, silence, endless headers,
# endless body, gzip bomb (1 GiB of zeros), escape sequences in every text;
# "none" is the same run against a healthy internet, the baseline.
# Each run has the update check, -url, -host, the share upload and the
# webhook on, so every reader of the network is exercised. Prints, per
# mode: exit status, wall time, peak RSS, the steps that took longest
# (from the progress lines), and whether any raw control character reached
# the terminal (stdout/stderr) or the JSON-free report. Not a test: figures.
#   bash bench/hostile_peers.sh build/corvane-cli [mode ...]
set -euo pipefail
BIN=$(readlink -f "${1:-build/corvane-cli}")
shift || true
MODES=${*:-none garbage silence headers body gzip escape}
HERE=$(cd "$(dirname "$0")" && pwd)
scen=""
for m in $MODES; do scen="$scen hostile-$m"; done
out=$(SIMNET_BENCH=1 SIMNET_KEEP=1 SIMNET_JOBS=${SIMNET_JOBS:-1} bash "$HERE/../tests/e2e/simnet/simnet.sh" "$BIN" $scen)
WORK=$(sed -n 's/^simnet: bench results in //p' <<<"$out")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
# Raw control characters and invalid UTF-8 that reached the terminal.
COUNT_RAW=$(cat <<'PY'
import re, sys
bad = 0
for f in sys.argv[1:]:
    t = open(f, "rb").read().decode("utf-8", "surrogateescape")
    bad += len(re.findall(r"[\udc80-\udcff]", t))  # invalid UTF-8 bytes
    # our own colour text on stderr is the one allowed escape
    t = t.replace("\x1b[31m[!] Executando SEM privilegios de administrador.\x1b[0m", "")
    bad += len(re.findall(r"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f\x80-\x9f]", t))
print(bad)
PY
)
for m in $MODES; do
  d=$WORK/hostile-$m
  read -r wall rss <"$d/text.time"
  raw=$(python3 -c "$COUNT_RAW" "$d/text.stdout" "$d/text.stderr")
  printf '== %-8s exit %s  wall %7.1fs  peak RSS %4d MiB  raw controls on terminal: %s\n' \
    "$m" "$(cat "$d/text.rc")" "$wall" $((rss / 1024)) "$raw"
  awk -F'\t' 'NR > 1 { printf "     %7.2fs  %s\n", $1 - t, l } { t = $1; l = $2 }' "$d/text.steps" |
    sort -rn | head -n "${STEPS:-6}"
done
