#!/usr/bin/env bash
# The whole program against a simulated internet (tests/e2e/simnet): the
# scenarios that fit CI's time, in parallel private namespaces.
set -euo pipefail
exec bash "$(dirname "$0")/simnet/simnet.sh" "$1" ci
