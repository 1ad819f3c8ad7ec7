#!/usr/bin/env bash
# -push-gateway against Debian's own Pushgateway, scraped by a real
# Prometheus, inside a network namespace with nothing but loopback: the
# metrics of a -tls audit arrive as job "corvane", instance = this host's
# name; a second push replaces the first (PUT); Prometheus reads them back
# (promtool query); a gateway that is down is told on standard error and
# changes no exit status.
set -euo pipefail
BIN=$(readlink -f "$1")
for c in prometheus-pushgateway prometheus promtool openssl python3; do
  command -v "$c" >/dev/null || { echo "SKIP: $c not installed"; exit 0; }
done
if [ -z "${CORVANE_PG_NETNS:-}" ]; then
  exec unshare -rn env CORVANE_PG_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
WORK=$(mktemp -d)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; for f in pg.log prom.log; do [ -f "$f" ] && tail -n 5 "$f" >&2; done; exit 1; }
get() { python3 -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())' "$1"; }
# Waits until Prometheus answers the trust series with value $1, into $2.
waitquery() {
  for _ in $(seq 60); do
    promtool query instant "http://127.0.0.1:$PROM" 'corvane_tls_cert_trusted{job="corvane"}' >"$2" 2>&1 &&
      grep -q "=> $1 @" "$2" && return 0
    sleep 0.5
  done
  return 1
}
waitport() { for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done; return 1; }

# A TLS site to audit, trusted through SSL_CERT_FILE.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Push Root" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=localhost" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >leaf.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 30 -extfile leaf.ext \
  >/dev/null 2>&1
SITE=24601 PG=24602 PROM=24603 DOWN=24604
openssl s_server -accept "127.0.0.1:$SITE" -www -quiet -cert leaf.pem -key leaf.key >/dev/null 2>&1 </dev/null &
PIDS+=($!)
prometheus-pushgateway --web.listen-address="127.0.0.1:$PG" >pg.log 2>&1 &
PIDS+=($!)
cat >prom.yml <<YML
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: pushgateway
    honor_labels: true
    static_configs:
      - targets: ['127.0.0.1:$PG']
YML
prometheus --config.file=prom.yml --storage.tsdb.path="$WORK/tsdb" --web.listen-address="127.0.0.1:$PROM" \
  >prom.log 2>&1 &
PIDS+=($!)
waitport "$SITE" && waitport "$PG" && waitport "$PROM" || fail "servers did not start"
host=$(hostname)

# 1. The push: the notice on standard error (-quiet), the series on the gateway
# with the job and instance labels.
SSL_CERT_FILE=$WORK/ca.pem "$BIN" -tls "127.0.0.1:$SITE" -quiet -push-gateway "http://127.0.0.1:$PG/" >out.txt 2>err.txt ||
  fail "trusted audit with -push-gateway: exit status $? $(cat err.txt)"
grep -qx "Métricas enviadas ao Pushgateway: http://127.0.0.1:$PG/" err.txt || fail "no notice: $(cat err.txt)"
get "http://127.0.0.1:$PG/metrics" >gw1.txt
grep -q "^corvane_tls_cert_trusted{host=\"127.0.0.1\",instance=\"$host\",job=\"corvane\"} 1$" gw1.txt ||
  fail "gateway lacks the trust series: $(grep corvane_tls gw1.txt | head -3)"
grep -q "^push_time_seconds{instance=\"$host\",job=\"corvane\"} " gw1.txt || fail "no push time for the group"

# 2. Prometheus scrapes the gateway and answers for the series.
waitquery 1 q1.txt || fail "prometheus never read the pushed series: $(cat q1.txt)"
cat q1.txt

# 3. A second push replaces the group: the same audit without the trusted
# root reads 0, and no series of the first push is left beside it.
env -u SSL_CERT_FILE "$BIN" -tls "127.0.0.1:$SITE" -push-gateway "http://127.0.0.1:$PG" >/dev/null 2>err2.txt || true
get "http://127.0.0.1:$PG/metrics" >gw2.txt
grep -q "^corvane_tls_cert_trusted{host=\"127.0.0.1\",instance=\"$host\",job=\"corvane\"} 0$" gw2.txt ||
  fail "second push not seen: $(grep corvane_tls_cert_trusted gw2.txt)"
[ "$(grep -c '^corvane_tls_cert_trusted{' gw2.txt)" = 1 ] || fail "the first push lingers"
waitquery 0 q2.txt || fail "prometheus never read the second push: $(cat q2.txt)"
cat q2.txt

# 4. A gateway that is down: said on standard error, the audit's own exit
# status (0 for a trusted grade A) unchanged.
rc=0
SSL_CERT_FILE=$WORK/ca.pem "$BIN" -tls "127.0.0.1:$SITE" -push-gateway "http://ana:segredo@127.0.0.1:$DOWN" \
  >/dev/null 2>err3.txt || rc=$?
[ "$rc" -eq 0 ] || fail "a failed push changed the exit status to $rc"
grep -q "^enviar métricas ao Pushgateway http://ana:\*\*\*@127.0.0.1:$DOWN: " err3.txt || fail "failure not told: $(cat err3.txt)"
grep -q segredo err3.txt && fail "password shown: $(cat err3.txt)"
echo "pushgateway ok"
