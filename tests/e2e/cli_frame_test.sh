#!/usr/bin/env bash
# The built program end to end, inside a network namespace of its own with
# nothing but loopback: no packet can leave the machine. Checks the output
# modes, the progress sequence, file naming and the option errors.
set -euo pipefail
BIN=$(readlink -f "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Everything below runs in the isolated namespace.
run() { unshare -rn sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "$@"; }

# 1. JSON mode: one document, top-level keys exactly the record's fields.
run "$BIN" -json -no-auto-update >json.out 2>json.err || fail "json exit status $?"
python3 - json.out <<'PY' || fail "json shape"
import json, sys
text = open(sys.argv[1]).read()
pairs = json.loads(text, object_pairs_hook=lambda p: p)
keys = [k for k, _ in pairs]
want = ["Nome","Email","Descricao","Version","Sys","Net","Pings","DNS","Speed","TCP","Traces","Perf","Sec",
        "Agents","WAN","URLTest","Connectivity","HW","BrowserExt","MTU","M365Health","TCPHealth","Replay",
        "TeamsVoIP","WANExposure","AD","WiFiScan","TLSAudit","PortCheck","MailProbe","IPv6","NTPDrift","NATSTUN",
        "ASNHopMap","HostReach","MSPHealth","SeverityScore","GeneratedAt","Skipped","SchemaVersion","Findings","QuickLook"]
assert keys == want, keys
d = dict(pairs)
assert d["Version"] == "4.0.0"
assert d["SchemaVersion"] == 1 and isinstance(d["Findings"], list), (d["SchemaVersion"], d["Findings"])
for k in ["URLTest","TLSAudit","PortCheck","HostReach","Replay","ASNHopMap","BrowserExt","Skipped"]:
    assert d[k] is None, k
ad = dict(d["AD"])
assert ad["Note"] == "AD checks disponíveis apenas em Windows", ad
assert text.endswith("}\n") and text.count("\n}\n") == 1
assert not text.startswith("[")  # no progress line in JSON mode
PY
grep -q 'SEM privilegios' json.err && fail "elevation warning in JSON mode"

# 2. Standard output: progress, header, footer, then 100%.
run "$BIN" -stdout -no-auto-update -nome "Ana" >stdout.out 2>stdout.err || fail "stdout exit status"
grep -o '^\[ *[0-9]*%\]' stdout.out | tr -d '[]% ' | tr '\n' ' ' >seq.txt
want="0 5 15 20 20 25 45 55 65 72 78 88 92 93 94 95 96 96 96 96 97 97 97 97 97 98 98 98 96 100 "
[ "$(cat seq.txt)" = "$want" ] || fail "progress sequence: $(cat seq.txt)"
grep -qx '  4.0.0' stdout.out || fail "header title"
grep -q '^  Solicitante: *Ana$' stdout.out || fail "requester field"
grep -q '^  Relatório gerado em: ' stdout.out || fail "footer"
tail -n 1 stdout.out | grep -qx '\[100%\] Diagnóstico concluído.' || fail "last line"
ls corvane_*.txt >/dev/null 2>&1 && fail "stdout mode wrote a file"

# 2b. -quiet: standard output is the report alone (no progress, no
# closing line), so "-stdout -quiet > file" saves just the report.
run "$BIN" -stdout -quiet -no-auto-update >quiet.out 2>quiet.err || fail "quiet exit status"
grep -q '^\[ *[0-9]*%\]' quiet.out && fail "progress line with -quiet"
[ "$(head -c 70 quiet.out)" = "$(printf '=%.0s' $(seq 70))" ] || fail "-quiet output does not start with the report"
grep -q '^  Relatório gerado em: ' quiet.out || fail "-quiet report footer"
grep -q $'\033' quiet.err && fail "colour escapes on a stderr that is a file"

# 3. File mode: default name from the local time, report without trailing newline added.
run "$BIN" -no-auto-update >file.out 2>file.err || fail "file mode exit status"
f=$(ls corvane_*.txt)
[[ "$f" =~ ^corvane_[0-9]{8}_[0-9]{6}\.txt$ ]] || fail "file name $f"
grep -q "^Relatório salvo em: $f\$" file.out || fail "saved line"
[ "$(tail -c 71 "$f")" = "$(printf '=%.0s' $(seq 70))" ] || fail "file ends with the rule"
[ "$(stat -c %a "$f")" = 644 ] || fail "file mode bits"

# 4. Option errors and the phone rule.
set +e
run "$BIN" -replay abc >err1.out 2>err1.err; rc=$?
set -e
[ $rc = 1 ] || fail "-replay abc exit $rc"
tail -n 1 err1.err | grep -qx 'corvane cli: invalid value "abc" for flag -replay: parse error' || fail "parse error text"
grep -q 'Usage of corvane-cli:' err1.err || fail "usage on error"
set +e
run "$BIN" -send-zuq -no-auto-update >err2.out 2>err2.err; rc=$?
set -e
[ $rc = 1 ] || fail "-send-zuq without phone exit $rc"
grep -qx 'erro: -phone é obrigatório com -send-zuq' err2.err || fail "phone message"
[ -s err2.out ] && fail "nothing on stdout before the phone check"

# 5. Checked before any probe: a report file that cannot be written, a
# page or metrics file in a missing folder, a word left over, a target
# given empty (an unset shell variable). Exit 1, the reason, no progress.
check_refused() {
  local want=$1
  shift
  set +e
  run "$BIN" -no-auto-update "$@" >early.out 2>early.err
  local rc=$?
  set -e
  [ $rc = 1 ] || fail "$* exit $rc"
  grep -qxF "$want" early.err || fail "$*: error text: $(cat early.err | tail -n 2)"
  [ -s early.out ] && fail "$*: output before the refusal: $(head -n 2 early.out)"
  return 0
}
check_refused "erro: -out $WORK/missing/dir/r.txt: open $WORK/missing/dir/r.txt: no such file or directory" \
  -out "$WORK/missing/dir/r.txt"
check_refused "erro: -out $WORK: open $WORK: is a directory" -out "$WORK"
check_refused "erro: -html $WORK/missing/p.html: open $WORK/missing/p.html: no such file or directory" \
  -json -html "$WORK/missing/p.html"
check_refused "erro: -metrics $WORK/missing/m.prom: open $WORK/missing/m.prom: no such file or directory" \
  -stdout -metrics "$WORK/missing/m.prom"
check_refused 'corvane cli: unexpected argument: "exemplo.com.br" (options start with -)' exemplo.com.br -version
for opt in -tls -url -host; do
  check_refused "corvane cli: flag needs a non-empty value: $opt" $opt ""
done

# 6. -out naming a link to a device that fails: the error is told, exit 1,
# and neither the link nor the device is removed; an existing report is
# never truncated by a failed write (it is replaced only whole).
ln -s /dev/full full-link
set +e
run "$BIN" -no-auto-update -out full-link >err4.out 2>err4.err; rc=$?
set -e
[ $rc = 1 ] || fail "-out to /dev/full exit $rc"
grep -qx "salvar arquivo: write full-link: no space left on device" err4.err || fail "device error text"
[ -L full-link ] && [ -c /dev/full ] || fail "link or device removed"
# The report is not lost: it follows the error on standard output.
grep -qx "O relatório segue na saída padrão." err4.err || fail "no word of where the report went"
grep -q '^  Relatório gerado em: ' err4.out || fail "report not on standard output after the failed save"
grep -q 'Diagnóstico concluído' err4.out && fail "success line after a failed save"

# 7. Output lost on standard output (full device, closed pipe): exit 1 with a message.
set +e
run "$BIN" -no-auto-update -json >/dev/full 2>err5.err; rc=$?
set -e
[ $rc = 1 ] || fail "-json > /dev/full exit $rc"
grep -qx "saída padrão: no space left on device" err5.err || fail "stdout error text"
echo "ok"
