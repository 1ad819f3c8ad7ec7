#!/usr/bin/env bash
# Schedule mode, share link and support webhook through the built program,
# in a network namespace with nothing but loopback: the maker's servers are
# unreachable there, so every delivery must fail softly with its messages.
set -euo pipefail
BIN=$(readlink -f "$1")
WORK=$(mktemp -d)
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }
run() { unshare -rn sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh "$@"; }

# 1. A schedule directory that cannot be created ends the program with 1.
: >plainfile
set +e
run "$BIN" -no-auto-update -schedule-hours 2 -schedule-out plainfile/sub >s1.out 2>s1.err; rc=$?
set -e
[ $rc = 1 ] || fail "uncreatable schedule dir exit $rc"
grep -qx 'schedule: falha ao criar dir: mkdir plainfile: not a directory' s1.err || fail "mkdir message: $(cat s1.err)"
[ -s s1.out ] && fail "output before the directory check"

# 2. One sample into the default directory: no single-run progress, no wait.
run "$BIN" -no-auto-update -schedule-hours 1 -share -send-zuq -phone 5511999990000 >s2.out 2>s2.err \
  || fail "schedule exit status"
head -n 1 s2.out | grep -qx 'Schedule mode: 1 amostras (1/hora) salvando em ./corvane-schedule' || fail "schedule header"
grep -q '^\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\] Iniciando amostra 1/1\.\.\.$' s2.out || fail "sample line"
grep -Eq '^  Amostra salva: corvane-schedule/corvane_schedule_[0-9]{8}_[0-9]{6}\.txt \(severity [0-9]+/100 \[.*\]\)$' s2.out \
  || fail "saved line"
tail -n 1 s2.out | grep -qx 'Schedule completo. 1 amostras em ./corvane-schedule' || fail "completion line"
grep -q 'Aguardando\|%\]\|zUQ' s2.out && fail "single-run output or delivery in schedule mode"
grep -q 'share:\|send-zuq' s2.err && fail "schedule mode must ignore -share and -send-zuq"
# One text sample; beside it only the schedule's summary page and table.
[ "$(ls corvane-schedule/corvane_schedule_*.txt | wc -l)" = 1 ] || fail "sample files"
[ "$(ls corvane-schedule | grep -v '^corvane_schedule_[0-9_]*\.txt$' | sort | tr '\n' ' ')" = \
  "corvane_schedule.csv corvane_schedule_resumo.html " ] || fail "summary files"

# 3. JSON mode with share and webhook: stdout is the JSON document alone
# (jq reads it whole); the webhook's own line and both failures go to
# stderr, with the fallback.
run "$BIN" -no-auto-update -json -share -send-zuq -phone 5511999990000 >j.out 2>j.err || fail "json exit status"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' j.out || fail "json stdout is not one document"
grep -qx 'Enviando para zUQ...' j.err || fail "webhook notice not on stderr"
grep -q '^share: upload R2 falhou: .' j.err || fail "share failure line: $(cat j.err)"
grep -q '^send-zuq: falha na conexão — .' j.err || fail "webhook failure line"
grep -q '^webhook indisponível — relatório salvo localmente. Envie manualmente para .* ou aguarde restabelecimento da conexão\.$' j.err \
  || fail "fallback line"
