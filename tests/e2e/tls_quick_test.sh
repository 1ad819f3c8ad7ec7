#!/usr/bin/env bash
# corvane-cli -tls HOST[:PORT] end to end, inside a network namespace with
# nothing but loopback: the section or the JSON record alone, the exit status
# (0 only with a grade), the reason on standard error, IPv6 targets, the
# default port, SSL_CERT_FILE, and the usage listing.
set -euo pipefail
BIN=$(readlink -f "$1")
SRC=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v openssl >/dev/null || ! command -v python3 >/dev/null; then
  echo "SKIP: openssl or python3 not installed"
  exit 0
fi
if [ -z "${CORVANE_TLSQ_NETNS:-}" ]; then
  exec unshare -rn env CORVANE_TLSQ_NETNS=1 bash "$0" "$@"
fi
ip link set lo up
WORK=$(mktemp -d)
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Quick Root" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj "/CN=localhost" >/dev/null 2>&1
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n' >leaf.ext
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 30 -extfile leaf.ext \
  >/dev/null 2>&1
V4=24501 V6=24502 JUNK=24503
openssl s_server -accept "127.0.0.1:$V4" -www -quiet -cert leaf.pem -key leaf.key >/dev/null 2>&1 </dev/null &
PIDS+=($!)
openssl s_server -accept "[::1]:$V6" -www -quiet -cert leaf.pem -key leaf.key >/dev/null 2>&1 </dev/null &
PIDS+=($!)
python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(16)
while True:
    c, _ = s.accept()
    try: c.sendall(b"220 smtp ready\r\n" * 20)
    except OSError: pass
    c.close()' "$JUNK" &
PIDS+=($!)
for p in "127.0.0.1/$V4" "::1/$V6" "127.0.0.1/$JUNK"; do
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/$p") 2>/dev/null && break; sleep 0.1; done
done
export SSL_CERT_FILE=$WORK/ca.pem

# 1. Text: the section alone, nothing of the full run.
"$BIN" -tls "localhost:$V4" >text.out 2>text.err || fail "text exit status $?"
grep -q "AUDITORIA TLS/SSL — localhost" text.out || fail "no section header: $(cat text.out)"
grep -q "Porta: *$V4" text.out || fail "port line"
grep -q "Grade: *A" text.out || fail "grade line: $(grep Grade text.out)"
grep -q '^\[ *[0-9]*%\]' text.out && fail "progress lines in quick mode"
[ -s text.err ] && fail "stderr not empty: $(cat text.err)"

# 2. JSON: exactly the audit record, trusted through SSL_CERT_FILE.
"$BIN" -tls "127.0.0.1:$V4" -json >json.out 2>json.err || fail "json exit status"
python3 - json.out "$V4" <<'PY' || fail "json record"
import json, sys
text = open(sys.argv[1]).read()
pairs = json.loads(text, object_pairs_hook=lambda p: p)
keys = [k for k, _ in pairs]
assert keys == ["host", "port", "reachable", "proto_support", "cipher_suites", "cert", "chain", "chain_trusted",
                "hsts", "vulnerabilities", "overall_grade", "duration_ms"], keys
d = dict(pairs)
assert d["host"] == "127.0.0.1" and d["port"] == int(sys.argv[2]), d
assert d["chain_trusted"] is True
assert d["overall_grade"] in ("A", "A+"), d["overall_grade"]
assert text.endswith("}\n") and text.startswith("{")
PY
env -u SSL_CERT_FILE "$BIN" -tls "127.0.0.1:$V4" -json >untrusted.out 2>/dev/null || true
grep -q '"chain_trusted": false' untrusted.out || fail "chain trusted without SSL_CERT_FILE"

# 3. IPv6 as [addr]:port.
"$BIN" -tls "[::1]:$V6" -json >v6.out 2>v6.err || fail "ipv6 exit status: $(cat v6.err)"
grep -q '"host": "::1"' v6.out || fail "ipv6 host"
grep -q "\"port\": $V6" v6.out || fail "ipv6 port"

# 4. No grade: exit 1, the reason on stderr and in the record's error.
check_fail() {  # target expected-reason
  local rc=0
  "$BIN" -tls "$1" -json >fail.out 2>fail.err || rc=$?
  [ "$rc" -eq 1 ] || fail "$1: exit status $rc"
  grep -q "$2" fail.err || fail "$1: stderr $(cat fail.err)"
  grep -q "\"error\": \".*$2" fail.out || fail "$1: json $(cat fail.out)"
  grep -q '"overall_grade": ""' fail.out || fail "$1: graded"
  grep -q '"days_to_expiry": null' fail.out || fail "$1: an expiry without a certificate"
  cp fail.out "fail-$((++FAILS)).json"
}
FAILS=0
check_fail "localhost" "TCP unreachable: connection refused"   # default port 443, nothing there
check_fail "127.0.0.1:$JUNK" "nenhum serviço TLS respondeu na porta $JUNK"
check_fail "127.0.0.1:99999" "TCP unreachable"
rc=0
"$BIN" -tls "https://" >empty.out 2>empty.err || rc=$?
[ "$rc" -eq 1 ] || fail "empty host exit status $rc"
grep -q "host vazio" empty.err || fail "empty host reason"

# Every record above, graded or not, follows the published schema.
if python3 -c "import jsonschema" 2>/dev/null; then
  python3 "$SRC/tests/e2e/json_schema_check.py" "$SRC/docs/corvane-cli.schema.json" \
    json.out untrusted.out v6.out fail-*.json || fail "a -tls -json record outside the schema"
else
  fail "python3-jsonschema is not installed"
fi

# 5. The usage lists -tls after the other options it came with; the
# options added after it follow.
"$BIN" -h >/dev/null 2>usage.err || true
order=$(grep -E '^  -' usage.err | tail -7 | tr '\n' ' ')
[ "$order" = "  -tls string   -exit-code   -quiet   -skip string   -speed-max-mb int   -push-gateway string   -json-schema " ] ||
  fail "-tls not after the older options in usage: $order"

# 6. -exit-code against the same real peers: trusted A is 0, the same
# server untrusted is 12 (CRITICO) whatever its grade (D here, as no F is
# given), no grade is 13.
# -out, -html and -metrics carry the audit alone.
rc=0
"$BIN" -tls "localhost:$V4" -exit-code -out q.txt -html q.html -metrics q.prom >files.out 2>&1 || rc=$?
[ "$rc" -eq 0 ] || fail "trusted A with -exit-code: status $rc"
grep -q "AUDITORIA TLS/SSL — localhost" q.txt || fail "-out without the section"
grep -q "AUDITORIA TLS/SSL" q.html || fail "-html without the section"
grep -q '^corvane_tls_grade_info{host="localhost",grade="A' q.prom || fail "-metrics without the grade"
grep -q "AUDITORIA" files.out && fail "section on stdout beside -out"
rc=0
env -u SSL_CERT_FILE "$BIN" -tls "localhost:$V4" -exit-code -json >ec.out 2>/dev/null || rc=$?
[ "$rc" -eq 12 ] || fail "untrusted with -exit-code: status $rc"
grep -q '"overall_grade": "[A-E]' ec.out || fail "untrusted grade: $(grep grade ec.out)"
rc=0
"$BIN" -tls "127.0.0.1:99999" -exit-code >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 13 ] || fail "no grade with -exit-code: status $rc"
echo "tls quick mode ok"
