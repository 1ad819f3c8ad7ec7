#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine (run as root, or with sudo available):
#   bash scripts/dev.sh run    install what is missing, build, run a diagnostic (-stdout)
#   bash scripts/dev.sh test   install what is missing, build with sanitizers, run every test
#   bash scripts/dev.sh package  install what is missing, build the Debian package into dist/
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
# metrics, pdfinfo measures the PDF); their daemons are never started by the
# install, see install_missing.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev openssl util-linux python3 dnsmasq-base chrony coturn
  man-db bash-completion chromium fonts-dejavu-core poppler-utils prometheus prometheus-node-exporter
  sslscan)
# The Debian package: debhelper builds it, lintian checks it; mmdebstrap
# makes the clean root of tests/package/clean_root.sh. PACKAGES above are
# the package's Build-Depends (debian/control; a test keeps them in step).
PACKAGE_PACKAGES=(debhelper dpkg-dev fakeroot lintian man-db mmdebstrap)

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
  *)
    echo "usage: bash scripts/dev.sh run|test|package" >&2
    exit 2
    ;;
esac
