#!/usr/bin/env bash
# Broken-network worlds: the whole program run in the simulated internet
# (tests/e2e/simnet, an isolated namespace: nothing leaves the machine) on
# networks that are broken in one way each, beside "baseline", a healthy
# internet run with the same options:
#   nonet    no link at all (loopback only)
#   gwdead   a wired adapter whose gateway never answers (not even ARP)
#   dropall  the gateway answers; everything past it is dropped silently
#   dnsdead  every resolver takes questions and never answers; addresses work
#   proxyonly  direct traffic dropped past the gateway; the web works through
#            the office's proxy on the gateway (proxyauth: it answers 407;
#            proxydown: it refuses)
#   inspect  a firewall re-signs every HTTPS connection with its own CA
#   webonly  a firewall lets only TCP 80 and 443 out and drops the rest
#   silence  (hostile-silence-plain) every peer accepts and then says
#            nothing; the run has -url and -host but no delivery options
# Prints per world: exit status, wall time, peak RSS, the first of the Top 3,
# the number of CRITICO lines in the report, and the steps that took
# longest (from the progress lines). Not a test: figures.
#   bash bench/broken_networks.sh build/corvane-cli [world ...]
set -euo pipefail
BIN=$(readlink -f "${1:-build/corvane-cli}")
shift || true
WORLDS=${*:-baseline nonet gwdead dropall dnsdead proxyonly proxyauth proxydown inspect webonly silence}
HERE=$(cd "$(dirname "$0")" && pwd)
scen=""
for w in $WORLDS; do
  case $w in silence) scen="$scen hostile-silence-plain" ;; *) scen="$scen $w" ;; esac
done
# One world at a time by default, so each wall time is its own.
out=$(SIMNET_BENCH=1 SIMNET_KEEP=1 SIMNET_JOBS=${SIMNET_JOBS:-1} bash "$HERE/../tests/e2e/simnet/simnet.sh" "$BIN" $scen)
WORK=$(sed -n 's/^simnet: bench results in //p' <<<"$out")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT
for w in $scen; do
  d=$WORK/$w
  read -r wall rss <"$d/text.time"
  first=$(awk '/^  \[1\/[0-9]\]/ { sub(/^  \[1\/[0-9]\] /, ""); print; exit }' "$d/text.stdout")
  crit=$(grep -c 'CRITICO' "$d/text.stdout" || true)
  printf '== %-16s exit %-3s wall %7.1fs  peak RSS %4d MiB  CRITICO lines %3s\n' \
    "$w" "$(cat "$d/text.rc")" "$wall" $((rss / 1024)) "$crit"
  printf '     top 1: %s\n' "${first:--}"
  awk -F'\t' 'NR > 1 { printf "     %7.2fs  %s\n", $1 - t, l } { t = $1; l = $2 }' "$d/text.steps" |
    sort -rn | head -n "${STEPS:-6}"
done
