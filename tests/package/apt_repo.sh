#!/usr/bin/env bash
# The signed apt repository of `bash scripts/dev.sh packages` (dist/apt/) on
# clean roots of each release it carries, as a customer meets it. For each
# release, a minimal root (mmdebstrap, apt variant, from the Debian mirror):
#   1. the repository behind a file:// URL, with signed-by naming another
#      key: apt must refuse it (the signature is really checked);
#   2. the customer's set-up: the public key in /etc/apt/keyrings, one
#      sources line with signed-by, apt-get update, apt-get install
#      corvane-cli: the release's own package arrives, with its Depends
#      resolved from that release;
#   3. the installed program at work (installed_checks.sh: -version, -h, an
#      offline -json -no-auto-update run as an ordinary user and an offline
#      run as root, both in a network namespace with loopback only; nothing
#      under /usr changed);
#   4. a newer version (the same package, version +u1, e.g. 4.0.0+deb13u1)
#      added to the repository with packaging/apt_repo.sh and the same key,
#      then apt-get update and apt-get upgrade: the new version arrives.
# The repository in dist/apt/ is not changed: the root gets a copy, and the
# newer version goes into that copy.
# Needs the signing key of the repository: build-debs/gnupg (the throwaway
# key dev.sh packages makes) or CORVANE_APT_GNUPGHOME.
# Usage (as root): bash tests/package/apt_repo.sh [RELEASE...]
#   (default: every release dist/apt carries a package for)
# The transcript is also written to dist/apt_repo_RELEASE.log.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 2; }
REPO=$PWD/dist/apt
STATE=$PWD/build-debs/apt-state
export GNUPGHOME=${CORVANE_APT_GNUPGHOME:-$PWD/build-debs/gnupg}
[ -f "$REPO/corvane-archive-keyring.gpg" ] && [ -f "$STATE/conf/distributions" ] ||
  { echo "no repository in dist/apt: run bash scripts/dev.sh packages first" >&2; exit 2; }
KEY=$(sed -n 's/^SignWith: //p' "$STATE/conf/distributions" | head -n 1)
gpg --batch --list-secret-keys "$KEY" >/dev/null 2>&1 ||
  { echo "the signing key $KEY is not in $GNUPGHOME" >&2; exit 2; }
releases=("$@")
if [ ${#releases[@]} = 0 ]; then
  for f in "$REPO"/dists/*/main/binary-amd64/Packages; do
    grep -q '^Package: corvane-cli$' "$f" && releases+=("$(basename "$(dirname "$(dirname "$(dirname "$f")")")")")
  done
fi
[ ${#releases[@]} -gt 0 ] || { echo "dist/apt carries no package" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"; gpgconf --kill gpg-agent 2>/dev/null || true' EXIT

# Runs on the host once the root is complete; $1 is the root, $2 the release.
cat >"$WORK/repo_checks.sh" <<'EOF'
set -euo pipefail
R=$1 release=$2 REPO=$3 STATE=$4 KEY=$5 WORK=$6 SRC=$7
fail() { echo "FAIL: $*"; exit 1; }
show() { echo "\$ $*"; }
apt() { chroot "$R" env DEBIAN_FRONTEND=noninteractive apt-get -q "$@"; }
version_in_repo() { awk '/^Package: corvane-cli$/ { p = 1 } p && /^Version:/ { print $2; exit }' \
  "$R/srv/corvane-apt/dists/$release/main/binary-amd64/Packages"; }
installed() { chroot "$R" dpkg-query -W -f '${Version}' corvane-cli; }
line="deb [signed-by=/etc/apt/keyrings/corvane-archive-keyring.gpg] file:///srv/corvane-apt $release main"

mkdir -p "$R/srv"
cp -a "$REPO" "$R/srv/corvane-apt"
cp -a "$STATE" "$WORK/state-$release"
want=$(version_in_repo)
[ -n "$want" ] || fail "dist/apt has no corvane-cli for $release"

show "signed-by naming Debian's archive key instead: apt-get update must refuse the repository"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:///srv/corvane-apt $release main" \
  >"$R/etc/apt/sources.list.d/corvane.list"
rc=0
apt update >"$WORK/wrong-key.log" 2>&1 || rc=$?
grep -E '^(Err|W|E):.*corvane-apt' -A1 "$WORK/wrong-key.log" || true
echo "(exit status $rc)"
[ "$rc" != 0 ] || fail "apt-get update accepted the repository under another key"
grep -qE "^E: The repository 'file:/srv/corvane-apt $release InRelease' is not signed" "$WORK/wrong-key.log" ||
  fail "apt-get update failed for another reason: $(grep -E '^(E|W):' "$WORK/wrong-key.log")"

show "install -D -m 644 corvane-archive-keyring.gpg /etc/apt/keyrings/"
install -D -m 644 "$REPO/corvane-archive-keyring.gpg" "$R/etc/apt/keyrings/corvane-archive-keyring.gpg"
show "echo '$line' > /etc/apt/sources.list.d/corvane.list"
echo "$line" >"$R/etc/apt/sources.list.d/corvane.list"
show "apt-get update"
rc=0
apt update >"$WORK/update.log" 2>&1 || rc=$?
grep -E 'corvane-apt|^[EWN]:' "$WORK/update.log" || true
[ "$rc" = 0 ] || fail "apt-get update: exit status $rc"
! grep -qE '^[WE]:' "$WORK/update.log" || fail "apt-get update warned"
show "apt-cache policy corvane-cli"
chroot "$R" apt-cache policy corvane-cli
show "apt-get install corvane-cli"
start=$(date +%s)
apt install -y --no-install-recommends corvane-cli >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "apt-get install"; }
grep -E 'newly installed|^Get:.*corvane' "$WORK/install.log" || true
echo "(install: $(( $(date +%s) - start )) s)"
[ "$(installed)" = "$want" ] || fail "installed $(installed), the repository carries $want for $release"

bash "$SRC/tests/package/installed_checks.sh" "$R"

# The newer version: the same files under version +u1, Debian's way of
# numbering a rebuild for one release (4.0.0+deb13 -> 4.0.0+deb13u1).
newer=${want}u1
show "packaging/apt_repo.sh ... $release=corvane-cli_${newer}_amd64.deb   (on the host, same key)"
deb=$(ls "$R/srv/corvane-apt/pool/main/c/corvane-cli/corvane-cli_${want}_amd64.deb")
dpkg-deb -R "$deb" "$WORK/pkg-$release"
sed -i "s/^Version: .*/Version: $newer/" "$WORK/pkg-$release/DEBIAN/control"
dpkg-deb --root-owner-group -b "$WORK/pkg-$release" "$WORK/corvane-cli_${newer}_amd64.deb" >/dev/null
bash "$SRC/packaging/apt_repo.sh" "$R/srv/corvane-apt" "$WORK/state-$release" "$KEY" \
  "$release=$WORK/corvane-cli_${newer}_amd64.deb"
[ "$(version_in_repo)" = "$newer" ] || fail "the repository did not take $newer"
show "apt-get update && apt-get upgrade"
apt update >/dev/null 2>&1 || fail "apt-get update after adding $newer"
apt upgrade -y --no-install-recommends 2>&1 | grep -E 'upgraded|^(Get|Unpacking|Setting up).*corvane' || true
echo "installed: corvane-cli $(installed)"
[ "$(installed)" = "$newer" ] || fail "apt-get upgrade left corvane-cli at $(installed), the repository has $newer"
out=$(unshare -n chroot "$R" corvane-cli -version)
[ "$out" = "corvane-cli ${want%%[+~-]*}" ] || fail "-version after the upgrade printed '$out'"
echo "repository on $release: ok"
EOF

overall=0
for release in "${releases[@]}"; do
  LOG=$PWD/dist/apt_repo_$release.log
  start=$(date +%s)
  rc=0
  # passwd (useradd, for the ordinary user of the runs) is not among trixie's
  # essential packages; a customer's machine has it, the program needs none of it.
  mmdebstrap --variant=apt --include=passwd --format=null \
    --customize-hook="bash '$WORK/repo_checks.sh' \"\$1\" '$release' '$REPO' '$STATE' '$KEY' '$WORK' '$PWD'" \
    "$release" /dev/null \
    "deb http://deb.debian.org/debian $release main" \
    "deb http://deb.debian.org/debian $release-updates main" \
    "deb http://deb.debian.org/debian-security $release-security main" 2>&1 | sed '/^I: /d' | tee "$LOG" || rc=$?
  echo "$release: bootstrap, repository, install, runs and upgrade: $(( $(date +%s) - start )) s, exit status $rc" | tee -a "$LOG"
  [ "$rc" = 0 ] || overall=$rc
done
exit "$overall"
