#!/usr/bin/env bash
# The layer check must refuse each kind of crossing and accept a clean tree.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layers.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tree() {  # tree <file> <included header>: a minimal src/ with one include
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src"/{cli,report,collect,geoip,autoupdate,model,net,base}
  mkdir -p "$(dirname "$tmp/src/$1")"
  printf '#include "%s"\n' "$2" >"$tmp/src/$1"
}

fail=0
# file, include, expected exit status
while read -r file inc want; do
  tree "$file" "$inc"
  got=0
  bash "$check" "$tmp/src" >/dev/null 2>&1 || got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $file including $inc: exit $got, want $want"
    fail=1
  fi
done <<'CASES'
report/a.cpp collect/msp.h 1
report/a.cpp geoip/geoip.h 1
report/a.cpp cli/app.h 1
collect/a.h report/build.h 1
collect/a.h geoip/geoip.h 1
geoip/a.cpp collect/endpoints.h 1
autoupdate/a.cpp report/x.h 1
model/a.h collect/x.h 1
model/a.h report/x.h 1
base/a.h model/diagdata.h 1
base/a.h report/x.h 1
report/a.cpp net/dial.h 1
model/a.h net/ip.h 1
net/a.h model/diagdata.h 1
net/a.h collect/cmd.h 1
base/a.h net/ip.h 1
collect/a.cpp net/dial.h 0
geoip/a.cpp net/http.h 0
autoupdate/a.cpp net/http.h 0
cli/a.cpp net/ip.h 0
net/a.cpp base/text.h 0
report/a.cpp model/diagdata.h 0
report/a.cpp base/text.h 0
collect/a.cpp model/endpoints.h 0
collect/a.cpp collect/cmd.h 0
cli/a.cpp collect/msp.h 0
cli/a.cpp report/build.h 0
model/a.cpp base/json_writer.h 0
base/a.cpp base/utf8.h 0
report/a.cpp build_config.h 0
collect/web/a.cpp collect/netpath/x.h 0
collect/host/a.cpp net/ifaces.h 0
cli/a.cpp collect/web/speed.h 0
report/a.cpp collect/web/speed.h 1
geoip/a.cpp collect/netpath/msp.h 1
collect/audit/a.h report/x.h 1
CASES
exit $fail
