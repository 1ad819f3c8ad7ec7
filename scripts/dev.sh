#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine (run as root, or with sudo available):
#   bash scripts/dev.sh run    install what is missing, build, run a diagnostic (-stdout)
#   bash scripts/dev.sh test   install what is missing, build with sanitizers, run every test
# Both are idempotent and quiet when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libc-ares-dev libre2-dev nlohmann-json3-dev
  iputils-ping traceroute iputils-tracepath iproute2 ca-certificates
)
# Real peers for the protocol tests (time and STUN servers, a TLS scanner); their daemons
# are never started by the install, see install_missing.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev openssl util-linux python3 dnsmasq-base chrony coturn sslscan)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  # Daemon packages (chrony, coturn) must not start on install: a running
  # chronyd would talk to public time servers. policy-rc.d forbids it.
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
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
  ninja -C "$dir" --quiet 2>/dev/null || ninja -C "$dir"
}

case "${1:-}" in
  run)
    install_missing "${PACKAGES[@]}"
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF
    ./build/corvane-cli -stdout
    ;;
  test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_TESTS=ON
    ctest --test-dir build-asan --output-on-failure -j2
    ;;
  *)
    echo "usage: bash scripts/dev.sh run|test" >&2
    exit 2
    ;;
esac
