#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine (run as root, or with sudo available):
#   bash scripts/dev.sh run    install what is missing, build, run a diagnostic (-stdout)
#   bash scripts/dev.sh test   install what is missing, build with sanitizers, run every test
#   bash scripts/dev.sh package  install what is missing, build the Debian package into dist/
#   bash scripts/dev.sh packages [RELEASE...]  build for Debian 12 and 13, each in a clean
#                                root of its release, into a signed apt repository in dist/apt/
# All are idempotent and quiet when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libc-ares-dev libre2-dev nlohmann-json3-dev
  iputils-ping traceroute iputils-tracepath iproute2 ca-certificates
)
# Real peers for the protocol tests (time and STUN servers, a TLS scanner) and for the
# outputs (Chromium renders the HTML page, promtool and node_exporter read the
# metrics and the Pushgateway takes them, pdfinfo measures the PDF,
# python3-jsonschema validates the JSON,
# systemd-analyze checks the service and timer); their daemons are never
# started by the install, see install_missing.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev openssl util-linux python3 dnsmasq-base chrony coturn
  man-db bash-completion chromium fonts-dejavu-core poppler-utils prometheus prometheus-node-exporter
  sslscan python3-jsonschema systemd prometheus-pushgateway)
# The Debian package: debhelper builds it, lintian checks it; mmdebstrap
# makes the clean root of tests/package/clean_root.sh. PACKAGES above are
# the package's Build-Depends (debian/control; a test keeps them in step).
PACKAGE_PACKAGES=(debhelper dpkg-dev fakeroot lintian man-db mmdebstrap)
# The per-release packages (dev.sh packages): built in roots that mmdebstrap
# makes, gathered into an apt repository by reprepro and signed with gpg.
REPO_PACKAGES=(mmdebstrap dpkg-dev reprepro gnupg)
# Release codename:version suffix, from packaging/releases.
mapfile -t RELEASES < <(awk '!/^#/ && NF == 2 { print $1 ":" $2 }' packaging/releases)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  # Daemon packages (chrony, coturn, prometheus, node_exporter) must not
  # start on install: a running chronyd would talk to public time servers,
  # the exporters would hold ports. policy-rc.d forbids it.
  local policy=/usr/sbin/policy-rc.d created=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    created=1
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  if [ -n "$created" ]; then $sudo rm -f "$policy"; fi
}

build() {  # build <dir> [cmake args...]
  local dir=$1; shift
  # Configured every time (a second or two) so that an existing folder
  # picks up the options given here, -DCORVANE_WERROR=ON above all.
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir" --quiet 2>/dev/null || ninja -C "$dir"
}

# dpkg-buildpackage writes beside and above the source tree (debian/
# staging folders, ../*.deb, ../*.changes). It runs on a copy under
# build-deb/ so that the checkout stays clean; the .deb is copied to dist/.
build_package() {
  local version stage src
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  stage=build-deb
  src=$stage/corvane-cli-$version
  rm -rf "$stage"
  mkdir -p "$src" dist
  tar --exclude=./.git --exclude='./build*' --exclude=./dist --exclude='./obj-*' -cf - . | tar -C "$src" -xf -
  (cd "$src" && dpkg-buildpackage -us -uc -b) >"$stage/build.log" 2>&1 || {
    tail -n 40 "$stage/build.log" >&2
    echo "package build failed; full log: $stage/build.log" >&2
    return 1
  }
  local deb=corvane-cli_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
  # Errors fail the command; warnings and notes are shown.
  lintian --fail-on error --info "$stage/$deb" >&2
  cp "$stage/$deb" dist/
  echo "$PWD/dist/$deb"
}

# One package per release, each built in a clean root of that release
# (packaging/build_release.sh), then the signed repository
# (packaging/apt_repo.sh). The source is copied to build-debs/RELEASE/ and a
# changelog entry for the release's version is put on top of the copy, as
# Debian's own rebuilds for a release do; the program's -version stays the
# CMake project version. Signing key: CORVANE_APT_KEY (a fingerprint in the
# caller's GNUPGHOME) when set, otherwise one made for this run in a
# throwaway GNUPGHOME, build-debs/gnupg (never committed: build* is ignored).
build_packages() {
  local releases=("$@") version maint date stage=build-debs entry release suffix src start
  [ ${#releases[@]} -gt 0 ] || releases=("${RELEASES[@]%%:*}")
  version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  maint=$(dpkg-parsechangelog -l debian/changelog -S Maintainer)
  # The entry's date is the build's (lintian wants the newest entry newer
  # than the one below it).
  date=$(date -R)
  rm -rf "$stage"
  mkdir -p "$stage" dist
  local debs=()
  for release in "${releases[@]}"; do
    suffix=""
    for entry in "${RELEASES[@]}"; do [ "${entry%%:*}" = "$release" ] && suffix=${entry#*:}; done
    [ -n "$suffix" ] || { echo "unknown release '$release' (known: ${RELEASES[*]%%:*})" >&2; return 2; }
    src=$stage/$release/corvane-cli-$version+$suffix
    mkdir -p "$src"
    tar --exclude=./.git --exclude='./build*' --exclude=./dist --exclude='./obj-*' -cf - . | tar -C "$src" -xf -
    {
      printf 'corvane-cli (%s) %s; urgency=medium\n\n' "$version+$suffix" "$release"
      printf '  * Built in a clean Debian %s root, against its libraries.\n\n' "$release"
      printf ' -- %s  %s\n\n' "$maint" "$date"
      cat debian/changelog
    } >"$src/debian/changelog"
    echo "$release: building corvane-cli $version+$suffix in a clean $release root" >&2
    start=$(date +%s)
    bash packaging/build_release.sh "$release" "$src" "$stage/$release/out"
    echo "$release: $(( $(date +%s) - start )) s; compiler warnings: $stage/$release/out/warnings.txt" >&2
    debs+=("$release=$stage/$release/out/corvane-cli_$version+${suffix}_$(dpkg --print-architecture).deb")
  done

  local key=${CORVANE_APT_KEY:-}
  if [ -z "$key" ]; then
    export GNUPGHOME=$PWD/$stage/gnupg
    mkdir -m 700 "$GNUPGHOME"
    gpg --batch --quiet --passphrase '' --quick-gen-key \
      "corvane-cli test archive (made by dev.sh packages) <$(sed -n 's/.*<\(.*\)>.*/\1/p' <<<"$maint")>" ed25519 sign never 2>/dev/null
    key=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
  fi
  rm -rf dist/apt
  bash packaging/apt_repo.sh dist/apt "$stage/apt-state" "$key" "${debs[@]}"
  # The agent that signed for the throwaway key is not left running.
  [ -n "${CORVANE_APT_KEY:-}" ] || gpgconf --kill gpg-agent
  echo "$PWD/dist/apt"
}

case "${1:-}" in
  run)
    install_missing "${PACKAGES[@]}"
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF
    ./build/corvane-cli -stdout
    ;;
  test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_TESTS=ON -DCORVANE_WERROR=ON
    ctest --test-dir build-asan --output-on-failure -j2
    ;;
  package)
    install_missing "${PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    build_package
    ;;
  packages)
    shift
    install_missing "${REPO_PACKAGES[@]}"
    build_packages "$@"
    ;;
  *)
    echo "usage: bash scripts/dev.sh run|test|package|packages [RELEASE...]" >&2
    exit 2
    ;;
esac
