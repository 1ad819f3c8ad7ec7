#!/usr/bin/env bash
# Speed test on shaped links: the fallback's download and upload figures
# beside the configured line rate and curl's single download, for 20, 100
# and 500 Mbit/s at 5, 40 and 150 ms round trip, plus a 0.5 Mbit/s line
# and a server that compresses. A benchmark, not a test: it prints a table.
# The "long" columns are the same method held for 12 s a direction (the
# figure from its later 8 s): what the bench's line itself carries, the
# measure of what the short test could reach.
#
#   bash bench/speed_links.sh BUILD_DIR [quick]
#
# SPEED_LINKS_CASES="rate rtt port;..." picks the lines instead (port 8080
# plain, 8081 compressing), e.g. SPEED_LINKS_CASES="100 150 8080".
#
# BUILD_DIR is a build with -DCORVANE_BENCH=ON (corvane_bench is run with
# the filter BM_SpeedLinkProbe). "quick" runs only three cases. Needs root
# (network namespaces), iproute2, g++, python3 and curl.
#
# The line, all inside namespaces made here (nothing leaves them):
#
#   client 198.18.1.1 --veth-- router --veth-- 198.18.2.2 server
#
# The router sends each direction through a TUN device of its own: tbf on
# the device is the line's rate and buffer (one bandwidth-delay product,
# at least 30 kB), and delay_line (this kernel has no netem) holds every
# packet for half the round trip before it goes on. Shaping in a router,
# not at the hosts, keeps TCP's small-queue limits of the sending host out
# of the picture, as on a real line.
set -euo pipefail

BUILD=$(realpath "${1:?usage: speed_links.sh BUILD_DIR [quick]}")
MODE=${2:-full}
HERE=$(dirname "$(realpath "$0")")
BENCH="$BUILD/corvane_bench"
[ -x "$BENCH" ] || { echo "no $BENCH (configure with -DCORVANE_BENCH=ON)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "needs root for ip netns" >&2; exit 1; }

T=$(mktemp -d)
P=cvsl$$
C=${P}c R=${P}r S=${P}s
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$C" 2>/dev/null || true
  ip netns del "$R" 2>/dev/null || true
  ip netns del "$S" 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

g++ -O2 -o "$T/delay_line" "$HERE/speed_links/delay_line.cpp"

ip netns add "$C"; ip netns add "$R"; ip netns add "$S"
ip link add c0 netns "$C" type veth peer name r0 netns "$R"
ip link add s0 netns "$S" type veth peer name r1 netns "$R"
for n in "$C" "$R" "$S"; do ip -n "$n" link set lo up; done
ip -n "$C" addr add 198.18.1.1/24 dev c0
ip -n "$C" link set c0 up
ip -n "$C" route add default via 198.18.1.2
ip -n "$S" addr add 198.18.2.2/24 dev s0
ip -n "$S" link set s0 up
ip -n "$S" route add default via 198.18.2.1
ip -n "$R" addr add 198.18.1.2/24 dev r0
ip -n "$R" addr add 198.18.2.1/24 dev r1
ip -n "$R" link set r0 up
ip -n "$R" link set r1 up
ip -n "$R" tuntap add dev tdn mode tun
ip -n "$R" tuntap add dev tup mode tun
# The TUN ring between tbf and delay_line must never be what drops: at
# its default 500 packets a burst from tbf overflows it while delay_line
# writes out what fell due, and the line loses packets no real line would.
ip -n "$R" link set tdn txqueuelen 20000 up
ip -n "$R" link set tup txqueuelen 20000 up
ip netns exec "$R" sysctl -qw net.ipv4.ip_forward=1
for i in all default r0 r1 tdn tup; do ip netns exec "$R" sysctl -qw "net.ipv4.conf.$i.rp_filter=0"; done
# Arriving from the server: into tdn (download); from the client: into tup.
# What delay_line writes back arrives on the TUN and takes the main table.
ip -n "$R" route add default dev tdn table 101
ip -n "$R" route add default dev tup table 100
ip -n "$R" rule add iif r1 table 101
ip -n "$R" rule add iif r0 table 100

ip netns exec "$S" python3 "$HERE/speed_links/speed_server.py" 8080 >/dev/null 2>&1 &
PIDS+=($!)
ip netns exec "$S" python3 "$HERE/speed_links/speed_server.py" 8081 --compress >/dev/null 2>&1 &
PIDS+=($!)
DELAY_PID=

shape() {  # rate_mbit rtt_ms
  local rate=$1 rtt=$2
  local bps burst limit
  bps=$(python3 -c "print(int($rate*1e6/8))")
  burst=$(python3 -c "print(max(15000, int($bps*0.004)))")
  limit=$(python3 -c "print(max(30000, int($bps*max($rtt,10)/1000)))")
  for d in tdn tup; do
    ip netns exec "$R" tc qdisc replace dev "$d" root tbf rate "${rate}mbit" burst "$burst" limit "$limit"
  done
  if [ -n "$DELAY_PID" ]; then kill "$DELAY_PID"; wait "$DELAY_PID" 2>/dev/null || true; fi
  ip netns exec "$R" "$T/delay_line" tdn tup "$(python3 -c "print($rtt/2)")" &
  DELAY_PID=$!
  PIDS+=("$DELAY_PID")
  sleep 0.3
  # The first SYN after the delay line restarts is lost and costs a
  # one-second retransmission: a request of our own takes that, so the
  # timed run starts on a path that carries packets.
  ip netns exec "$C" curl -s -o /dev/null --max-time 5 "http://198.18.2.2:8080/__down?bytes=0" || true
}

ours() {  # port [long] -> "down up idle loaded seconds"
  ip netns exec "$C" env CORVANE_SPEED_URL="http://198.18.2.2:$1/__down?bytes=10000000" ${2:+CORVANE_SPEED_LONG=1} \
    "$BENCH" --benchmark_filter=BM_SpeedLinkProbe --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
if b.get("error_occurred"):
    print("err err err err err")
else:
    print("%.2f %.2f %.0f %.0f %.2f" % (b["down_Mbps"], b["up_Mbps"], b["idle_ms"], b["loaded_ms"], b["seconds"]))'
}

curl_single() {  # port bytes -> Mbit/s of one 10 MB download, connection set-up included
  ip netns exec "$C" curl -s -o /dev/null --max-time 30 -w '%{speed_download}' \
    "http://198.18.2.2:$1/__down?bytes=$2" | python3 -c 'import sys; print("%.2f" % (float(sys.stdin.read() or 0)*8/1e6))'
}

CASES=()
if [ -n "${SPEED_LINKS_CASES:-}" ]; then
  IFS=';' read -r -a CASES <<<"$SPEED_LINKS_CASES"
elif [ "$MODE" = quick ]; then
  CASES=("100 40 8080" "0.5 40 8080" "100 40 8081")
else
  for rate in 20 100 500; do for rtt in 5 40 150; do CASES+=("$rate $rtt 8080"); done; done
  CASES+=("0.5 40 8080" "100 40 8081")
fi

printf '%-22s %9s %9s %9s %6s %9s %6s %9s %8s %9s %6s %9s %9s\n' \
  "line" "config" "goodput" "down" "d/gp" "up" "u/gp" "curl-1x" "idle-ms" "load-ms" "secs" "long-dn" "long-up"
for c in "${CASES[@]}"; do
  set -- $c
  rate=$1 rtt=$2 port=$3
  shape "$rate" "$rtt"
  read -r down up idle loaded secs < <(ours "$port")
  read -r ldown lup _ < <(ours "$port" long)
  bytes=10000000
  [ "$rate" = 0.5 ] && bytes=1000000
  cu=$(curl_single "$port" "$bytes")
  gp=$(python3 -c "print('%.2f' % ($rate*0.965))")
  ratio() { python3 -c "
try: print('%.2f' % (float('$1')/float('$2')))
except Exception: print('-')"; }
  label="${rate}Mb/${rtt}ms"
  [ "$port" = 8081 ] && label="$label gzip-srv"
  printf '%-22s %9s %9s %9s %6s %9s %6s %9s %8s %9s %6s %9s %9s\n' \
    "$label" "$rate" "$gp" "$down" "$(ratio "$down" "$gp")" "$up" "$(ratio "$up" "$gp")" "$cu" "$idle" "$loaded" "$secs" \
    "$ldown" "$lup"
done
