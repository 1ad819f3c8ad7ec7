#!/usr/bin/env bash
# The TLS audit (-tls quick mode) beside a real scanner, sslscan, on a set of
# openssl s_server instances and two non-TLS ports, all on loopback inside a
# network namespace of our own. For every server the verdicts must agree:
# accepted versions, accepted TLS 1.2 and TLS 1.3 suites by IANA number, the
# certificate (subject, key size, signature). The scanner says nothing about
# trust, so trust is judged against openssl s_client under the system's
# security level. Prints one table row per server. Skipped without sslscan.
set -euo pipefail
BIN=$(readlink -f "$1")
if ! command -v sslscan >/dev/null || ! command -v openssl >/dev/null || ! command -v python3 >/dev/null; then
  echo "SKIP: sslscan, openssl or python3 not installed"
  exit 0
fi
if [ -z "${CORVANE_TLS_NETNS:-}" ]; then
  exec unshare -rn env CORVANE_TLS_NETNS=1 bash "$0" "$@"
fi
ip link set lo up

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${KEEP_TLS_LAB:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

# ---- certificates: a root, an intermediate, and leaves with each fault
ossl() { openssl "$@" >/dev/null 2>&1 || fail "openssl $*"; }
ossl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Lab Root"
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' >ca.ext
ossl req -newkey rsa:2048 -nodes -keyout inter.key -out inter.csr -subj "/CN=Lab Intermediate"
ossl x509 -req -in inter.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out inter.pem -days 3650 -extfile ca.ext
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >leaf.ext
leaf() {  # leaf NAME BITS DAYS DIGEST ISSUER
  ossl req -newkey "rsa:$2" -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=localhost"
  ossl x509 -req -in "$1.csr" -CA "$5.pem" -CAkey "$5.key" -CAcreateserial -out "$1.pem" -days "$3" "-$4" \
    -extfile leaf.ext
}
leaf good 2048 400 sha256 ca
leaf expired 2048 -1 sha256 ca
leaf weak1024 1024 400 sha256 ca
leaf sha1 2048 400 sha1 ca
leaf viainter 2048 400 sha256 inter
ossl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 400 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost"

# ---- servers: name, then the s_server arguments
declare -A ARGS=(
  [modern]="-cert good.pem -key good.key"
  [legacy]="-cert good.pem -key good.key -cipher ALL:@SECLEVEL=0 -no_tls1_3"
  [tls10_11_expired]="-cert expired.pem -key expired.key -cipher ALL:@SECLEVEL=0 -no_tls1_2 -no_tls1_3"
  [tls13only]="-cert good.pem -key good.key -tls1_3"
  [dheonly]="-cert good.pem -key good.key -no_tls1_3 -cipher DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-SHA256:DHE-RSA-CHACHA20-POLY1305:DHE-RSA-CAMELLIA128-SHA"
  [anon]="-cert good.pem -key good.key -no_tls1_3 -cipher aNULL:eNULL:ECDHE-RSA-AES128-GCM-SHA256:@SECLEVEL=0"
  [expired]="-cert expired.pem -key expired.key"
  [selfsigned]="-cert self.pem -key self.key"
  [missing_inter]="-cert viainter.pem -key viainter.key"
  [rsa1024]="-cert weak1024.pem -key weak1024.key -cipher DEFAULT:@SECLEVEL=0"
  [sha1]="-cert sha1.pem -key sha1.key -cipher DEFAULT:@SECLEVEL=0"
  [clientcert]="-cert good.pem -key good.key -Verify 1 -CAfile ca.pem"
  [clientcert_tls12]="-cert good.pem -key good.key -Verify 1 -CAfile ca.pem -no_tls1_3"
)
ORDER=(modern legacy tls10_11_expired tls13only dheonly anon expired selfsigned missing_inter rsa1024 sha1 clientcert
       clientcert_tls12 garbage silent)
declare -A PORT
port=24400
for name in "${ORDER[@]}"; do
  port=$((port + 1))
  PORT[$name]=$port
  case $name in
    garbage)
      python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(16)
while True:
    c, _ = s.accept()
    try: c.sendall(b"SSH-2.0-OpenSSH_9.2\r\n" + b"\x00garbage" * 64)
    except OSError: pass
    c.close()' "$port" &
      ;;
    silent)
      python3 -c '
import socket, sys, threading
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(64)
def hold(c):
    while c.recv(65536): pass
while True:
    c, _ = s.accept()
    threading.Thread(target=hold, args=(c,), daemon=True).start()' "$port" &
      ;;
    *)
      # shellcheck disable=SC2086
      openssl s_server -accept "127.0.0.1:$port" -www -quiet ${ARGS[$name]} >/dev/null 2>&1 </dev/null &
      ;;
  esac
  PIDS+=($!)
done
for name in "${ORDER[@]}"; do
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/${PORT[$name]}") 2>/dev/null && break
    sleep 0.1
  done
done

# ---- the three opinions per server
SYSLEVEL=$(python3 -c 'import ssl; print(ssl.create_default_context().security_level)' 2>/dev/null || echo 2)
for name in "${ORDER[@]}"; do
  p=${PORT[$name]}
  echo "$p" >"$name.port"
  set +e
  SSL_CERT_FILE=$WORK/ca.pem "$BIN" -tls "localhost:$p" -json >"$name.json" 2>"$name.err"
  echo $? >"$name.rc"
  timeout 120 sslscan --no-colour --no-groups --no-heartbleed --no-renegotiation --no-compression --no-fallback \
    --timeout=2 --xml="$name.xml" "localhost:$p" >/dev/null 2>&1
  # Trust under the system's policy, at whatever version the server speaks.
  timeout 10 openssl s_client -connect "127.0.0.1:$p" -servername localhost -verify_hostname localhost \
    -CAfile ca.pem -verify_return_error -auth_level "$SYSLEVEL" -cipher 'DEFAULT:@SECLEVEL=0' \
    -min_protocol TLSv1 </dev/null >"$name.sclient" 2>&1
  set -e
done

python3 - "$WORK" "${ORDER[@]}" <<'PY'
import json, os, re, subprocess, sys
import xml.etree.ElementTree as ET
work, names = sys.argv[1], sys.argv[2:]
bad = []
# IANA number -> OpenSSL name, for asking s_client about single suites.
ossl_names = {}
for line in subprocess.run(["openssl", "ciphers", "-V", "ALL:eNULL:@SECLEVEL=0"], capture_output=True,
                           text=True).stdout.splitlines():
    m = re.match(r"\s*0x([0-9A-F]{2}),0x([0-9A-F]{2}) - (\S+)", line)
    if m:
        ossl_names[int(m.group(1) + m.group(2), 16)] = m.group(3)

def sclient_accepts(port, suite):
    """s_client decides: a TLS 1.2 ServerHello selecting the suite alone."""
    name = ossl_names.get(suite)
    if name is None:
        return None
    out = subprocess.run(["timeout", "10", "openssl", "s_client", "-connect", f"127.0.0.1:{port}", "-tls1_2",
                          "-cipher", name + ":@SECLEVEL=0", "-msg"], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, errors="replace").stdout
    return "<<< TLS 1.2, Handshake" in out and ", ServerHello" in out
print(f"{'server':<17} {'versions ours|sslscan':<24} {'TLS1.2 ours|ss':<15} {'TLS1.3':<7} {'cert':<10} "
      f"{'trust ours|s_client':<20} grade")
for n in names:
    rc = int(open(f"{work}/{n}.rc").read())
    raw = open(f"{work}/{n}.json").read()
    a = json.loads(raw) if raw.strip() else {}
    ps = a.get("proto_support", {})
    ours_v = {v for v, k in (("1.0", "tls_1_0"), ("1.1", "tls_1_1"), ("1.2", "tls_1_2"), ("1.3", "tls_1_3")) if ps.get(k)}
    ours = {"1.2": set(), "1.3": set()}
    for c in a.get("cipher_suites", []):
        ours[c["tls_version"][4:]].add(c["id"])
    ss_v, ss = set(), {"1.2": set(), "1.3": set()}
    cert = None
    try:
        t = ET.parse(f"{work}/{n}.xml").getroot().find("ssltest")
    except (ET.ParseError, FileNotFoundError):
        t = None
    if t is not None:
        for p in t.findall("protocol"):
            if p.get("type") == "tls" and p.get("enabled") == "1":
                ss_v.add(p.get("version"))
        for c in t.findall("cipher"):
            v = (c.get("sslversion") or "").replace("TLSv", "")
            if v in ss:
                ss[v].add(int(c.get("id"), 16))
        ce = t.find("certificates/certificate")
        if ce is not None and ce.find("pk") is not None:
            cert = (ce.findtext("subject"), int(ce.find("pk").get("bits")), ce.findtext("signature-algorithm"))
    sc = open(f"{work}/{n}.sclient", errors="replace").read()
    m = re.search(r"Verify return code: (\d+) \(([^)]*)\)", sc)
    verr = re.search(r"verify error:num=\d+", sc)
    # A verification failure ends the handshake at once (-verify_return_error);
    # the summary printed after it still says 0, so the error line decides.
    sclient_trust = bool(m) and m.group(1) == "0" and not verr
    sclient_subject = re.search(r"^subject=CN = (\S+)", sc, re.M)
    sclient_has_verdict = bool(verr) or (bool(m) and bool(sclient_subject))
    c = a.get("cert", {})
    ours_cert = None
    if c.get("subject"):
        sig = {"SHA256-RSA": "sha256WithRSAEncryption", "SHA1-RSA": "sha1WithRSAEncryption"}.get(c["signature_algo"], c["signature_algo"])
        ours_cert = (c["subject"].split(",")[0].removeprefix("CN="), c["public_key_bits"], sig)
    grade = a.get("overall_grade", "")
    ok_v = ours_v == ss_v
    ok_12 = ours["1.2"] == ss["1.2"]
    note_12 = "ok"
    if not ok_12:
        port = int(open(f"{work}/{n}.port").read())
        verdicts = {s: sclient_accepts(port, s) for s in ours["1.2"] ^ ss["1.2"]}
        # Where the two disagree, s_client decides each suite.
        if all(v is not None and v == (s in ours["1.2"]) for s, v in verdicts.items()):
            ok_12, note_12 = True, "s_client"
    ok_13 = ours["1.3"] == ss["1.3"]
    ok_cert = ours_cert == cert
    cert_note = "ok" if ok_cert else "XX"
    if not ok_cert and cert is None and ours_cert and sclient_subject and sclient_subject.group(1) == ours_cert[0]:
        # The scanner fetched the certificate with the server's preferred
        # suite, an anonymous one, and got none; s_client, offering only
        # authenticated suites as we do, gets the same leaf we show.
        ok_cert, cert_note = True, "s_client"
    # s_client gets no handshake at all where the server speaks no TLS: no
    # verdict to compare.
    ok_trust = (not sclient_has_verdict) or a.get("chain_trusted", False) == sclient_trust or not ours_cert
    ok_rc = (rc == 0) == bool(grade)
    notls = not ss_v
    ok_grade = (grade == "") == notls and (not notls or "nenhum serviço TLS" in a.get("error", ""))
    row = (f"{n:<17} {','.join(sorted(ours_v)) or '-':>11}|{','.join(sorted(ss_v)) or '-':<12} "
           f"{len(ours['1.2']):>3}|{len(ss['1.2']):<3}{note_12 if ok_12 else 'XX':<9} {len(ours['1.3'])}|{len(ss['1.3'])}{'':<4} "
           f"{cert_note:<10} {str(a.get('chain_trusted')):>5}|{str(sclient_trust) if sclient_has_verdict else 'n/a':<13} "
           f"{grade or '-'}")
    print(row)
    for what, ok in (("versions", ok_v), ("tls1.2 suites", ok_12), ("tls1.3 suites", ok_13), ("certificate", ok_cert),
                     ("trust", ok_trust), ("exit status", ok_rc), ("grade", ok_grade)):
        if not ok:
            bad.append(f"{n}: {what}: ours={ours_v, sorted(ours['1.2']), sorted(ours['1.3']), ours_cert, a.get('chain_trusted'), rc, grade} "
                       f"sslscan={ss_v, sorted(ss['1.2']), sorted(ss['1.3']), cert} s_client={sclient_trust}")
if bad:
    print("\n".join(bad), file=sys.stderr)
    sys.exit(1)
print("all servers agree")
PY
