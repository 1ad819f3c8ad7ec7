#!/usr/bin/env bash
# Times the TLS audit (corvane-cli -tls) against sslscan on the same modern
# server on loopback (TLS 1.2 and 1.3, an RSA-2048 certificate, OpenSSL's
# default suites), inside a network namespace of its own, and prints the
# median wall time of each over N runs and the ratio.
#   bash bench/tls_vs_sslscan.sh [path/to/corvane-cli] [runs]
# Two servers: a small HTTPS web server (Python's ssl, threaded, answers with
# an HSTS header, as a web site does), and openssl s_server -www (one
# connection at a time, no HSTS). sslscan runs twice on each: as shipped
# (it also enumerates key-exchange groups and tests renegotiation,
# compression, Heartbleed and fallback) and restricted to what the audit
# reports (versions, suites, certificate). Use a release build.
set -euo pipefail
BIN=$(readlink -f "${1:-build/corvane-cli}")
RUNS=${2:-5}
command -v sslscan >/dev/null || { echo "sslscan is not installed (apt-get install sslscan)" >&2; exit 1; }
if [ -z "${CORVANE_BENCH_NETNS:-}" ]; then
  exec unshare -rn env CORVANE_BENCH_NETNS=1 bash "$0" "$BIN" "$RUNS"
fi
ip link set lo up
WORK=$(mktemp -d)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$WORK"' EXIT
cd "$WORK"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Bench Root" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=localhost" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >leaf.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 30 -extfile leaf.ext \
  >/dev/null 2>&1
WEB=24443
SSERVER=24444
# A real web server's behaviour: answered at once, with HSTS.
python3 - "$WEB" <<'PY' &
import http.server, socketserver, ssl, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_HEAD(self):
        self.send_response(200); self.send_header("Strict-Transport-Security", "max-age=63072000"); self.end_headers()
    do_GET = do_HEAD
    def log_message(self, *a): pass
class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    def finish_request(self, request, client_address):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain("leaf.pem", "leaf.key")
        try:
            conn = ctx.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        self.RequestHandlerClass(conn, client_address, self)
S(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
PY
PIDS=($!)
openssl s_server -accept "127.0.0.1:$SSERVER" -www -quiet -cert leaf.pem -key leaf.key >/dev/null 2>&1 </dev/null &
PIDS+=($!)
for p in $WEB $SSERVER; do
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && break; sleep 0.1; done
done

# median of wall-clock seconds of a command run $RUNS times
median() {
  local times=()
  for _ in $(seq "$RUNS"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
for server in "web:$WEB" "s_server:$SSERVER"; do
  name=${server%%:*}
  port=${server#*:}
  ours=$(median env SSL_CERT_FILE="$WORK/ca.pem" "$BIN" -tls "localhost:$port")
  full=$(median sslscan --no-colour "localhost:$port")
  same=$(median sslscan --no-colour --no-groups --no-heartbleed --no-renegotiation --no-compression --no-fallback \
    "localhost:$port")
  echo "== $name (port $port), median of $RUNS"
  printf '  corvane-cli -tls        %8.3f s\n' "$ours"
  printf '  sslscan (as shipped)    %8.3f s   ratio %6.1fx\n' "$full" "$(awk -v a="$full" -v b="$ours" 'BEGIN {print a / b}')"
  printf '  sslscan (same checks)   %8.3f s   ratio %6.1fx\n' "$same" "$(awk -v a="$same" -v b="$ours" 'BEGIN {print a / b}')"
done
