#!/usr/bin/env bash
# The manual page against the program it describes: it formats without a
# warning, names the program's version, documents every option of the usage
# listing (and no option the program lacks, unless marked as being added),
# every environment variable the sources read and every host they contact.
# Usage: manpage_test.sh BUILT-PROGRAM
set -euo pipefail
BIN=$(readlink -f "$1")
SRC=$(cd "$(dirname "$0")/../.." && pwd)
MAN=$SRC/docs/corvane-cli.1
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. man-db's own check (groff warnings: bad macros, escapes, lines too
# long to fit and so on).
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$MAN" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"

# The source with troff escapes undone, for searching.
plain=$(sed -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\f[BIRP]//g' -e 's/\\(lq\|\\(rq//g' "$MAN")

# 2. The title line carries the version the program reports.
version=$("$BIN" -version)
grep -q "^\.TH .* \"$version\" " <<<"$plain" || fail "title line does not name '$version'"

# 3. Options: the tag after every .TP that starts with a dash, against the
# usage listing.
documented=$(awk '/^\.TP/ { getline; print }' <<<"$plain" | grep -oE '^\.(B|BI|BR|IB) -[a-z0-9-]+' | awk '{ print $2 }' | sort -u)
usage=$({ "$BIN" -h 2>&1 || true; } | sed -n 's/^  \(-[a-z0-9-]*\).*/\1/p' | sort -u)
planned=$(sed -n 's/^\.\\" PLANNED-OPTION: \(-[a-z0-9-]*\)$/\1/p' "$MAN" | sort -u)
missing=$(comm -23 <(echo "$usage") <(echo "$documented"))
[ -z "$missing" ] || fail "options of the usage listing missing from the manual: $missing"
extra=$(comm -13 <(echo "$usage") <(echo "$documented") | grep -vxE -- '-h|-help' || true)
unmarked=$(comm -23 <(echo "$extra") <(echo "$planned"))
[ -z "$unmarked" ] || fail "manual documents options the program lacks (mark them PLANNED-OPTION): $unmarked"
for o in $(comm -12 <(echo "$usage") <(echo "$planned")); do
  echo "note: $o has landed; replace its PLANNED-OPTION text in $MAN" >&2
done

# 4. Environment: every variable read with getenv, and the proxy variables
# read by name, appear as a tag of the ENVIRONMENT section.
env_section=$(awk '/^\.SH ENVIRONMENT/ { on = 1; next } /^\.SH / { on = 0 } on' <<<"$plain")
vars=$(grep -rhoE 'getenv\("[A-Za-z_]+"\)' "$SRC/src" | sed -E 's/getenv\("(.*)"\)/\1/' | sort -u)
[ -n "$vars" ] || fail "found no getenv calls in the sources"
for v in $vars https_proxy HTTPS_PROXY http_proxy HTTP_PROXY; do
  grep -qE "^\.B.*\b$v\b" <<<"$env_section" || fail "environment variable $v not documented"
done

# 5. Hosts: every name of the endpoint catalogue and every maker host of the
# build settings appears in the NETWORK ACCESS section.
net_section=$(awk '/^\.SH NETWORK ACCESS/ { on = 1; next } /^\.SH / { on = 0 } on' <<<"$plain")
catalogue=""
for f in "$SRC/src/model/endpoints.h" "$SRC/src/collect/endpoints.h"; do
  [ -f "$f" ] && { catalogue=$f; break; }
done
[ -n "$catalogue" ] || fail "endpoint catalogue not found"
hosts=$(sed -nE 's/^inline const std::string k[A-Za-z0-9]+ = "([^/"][^"]*)";.*/\1/p' "$catalogue")
[ "$(wc -l <<<"$hosts")" -ge 20 ] || fail "catalogue parse found only: $hosts"
hosts+=$'\n'$(sed -nE 's/^set\(CORVANE_[A-Z]+_HOST "([^"]+)".*/\1/p' "$SRC/CMakeLists.txt")
for h in $hosts; do
  grep -qF -- "$h" <<<"$net_section" || fail "host $h not listed under NETWORK ACCESS"
done

# 5b. Every step -skip takes (listed after the colon of its usage line) is
# named in the manual's -skip entry.
steps=$({ "$BIN" -h 2>&1 || true; } | awk '/^  -skip /{ getline; print }' | sed 's/.*: //' | tr -d ',')
[ -n "$steps" ] || fail "no step list in the -skip usage line"
skip_entry=$(awk '/^\.BI -skip /{ on = 1; next } on && /^\.TP/ { exit } on' <<<"$plain")
for st in $steps; do
  grep -qE "(^|[ \"])$st([ ,;\"]|$)" <<<"$skip_entry" || fail "-skip step $st not named in the manual"
done

# 6. The exit statuses the program uses are the ones described.
exit_section=$(awk '/^\.SH EXIT STATUS/ { on = 1; next } /^\.SH / { on = 0 } on' <<<"$plain")
# 0 and 1 always; 10 to 13 with -exit-code (src/cli/exit_status.h).
described=$(grep -A1 '^\.TP' <<<"$exit_section" | grep -oE '^\.B [0-9]+' | sed 's/^\.B //' | tr '\n' ' ')
[ "$described" = "0 1 0 10 11 12 13 " ] ||
  fail "EXIT STATUS should describe 0 and 1, then 0 and 10 to 13 for -exit-code (found: $described)"
for v in 10 11 12 13; do
  grep -q "= $v;" "$SRC/src/cli/exit_status.h" || fail "exit status $v is described but not the program's"
done
echo ok
