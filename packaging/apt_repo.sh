#!/usr/bin/env bash
# Adds packages to the signed apt repository of corvane-cli (reprepro), one
# distribution per Debian release, and exports the public key beside it.
# Usage: apt_repo.sh REPO STATE KEY RELEASE=DEB [RELEASE=DEB ...]
#   REPO   the folder to serve as it is: dists/, pool/ and
#          corvane-archive-keyring.gpg (the public key customers install)
#   STATE  reprepro's conf/ and db/: keep it with the signing key, never serve it
#   KEY    fingerprint of the signing key, in $GNUPGHOME (or ~/.gnupg)
#   RELEASE=DEB  e.g. trixie=corvane-cli_4.0.0+deb13_amd64.deb
# A newer version of a release replaces the older one in that release;
# reprepro refuses a version that is already there with other contents.
# Customers add one line (see README, "The apt repository"):
#   deb [signed-by=/etc/apt/keyrings/corvane-archive-keyring.gpg] URL RELEASE main
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 REPO STATE KEY RELEASE=DEB [RELEASE=DEB ...]" >&2; exit 2; }
repo=$1 state=$2 key=$3
shift 3
# Every release the repository carries (packaging/releases). A distribution
# stays configured even when a run adds nothing to it, so reprepro keeps its
# index.
RELEASES=$(awk '!/^#/ && NF == 2 { print $1 }' "$(dirname "$0")/releases")

mkdir -p "$repo" "$state/conf"
repo=$(readlink -f "$repo")
gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 || { echo "no secret key $key in ${GNUPGHOME:-~/.gnupg}" >&2; exit 2; }
: >"$state/conf/distributions.new"
for r in $RELEASES; do
  cat >>"$state/conf/distributions.new" <<EOF
Origin: Orvelta
Label: corvane-cli
Codename: $r
Architectures: amd64
Components: main
Description: corvane-cli for Debian $r
SignWith: $key

EOF
done
mv "$state/conf/distributions.new" "$state/conf/distributions"

for pair in "$@"; do
  release=${pair%%=*} deb=${pair#*=}
  grep -qx "$release" <<<"$RELEASES" || { echo "unknown release '$release' (packaging/releases)" >&2; exit 2; }
  reprepro --silent --basedir "$state" --outdir "$repo" includedeb "$release" "$deb"
done
# Indices (and their signatures) of releases that received nothing in this run.
reprepro --silent --basedir "$state" --outdir "$repo" export
gpg --batch --export "$key" >"$repo/corvane-archive-keyring.gpg"
