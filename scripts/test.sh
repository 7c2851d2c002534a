#!/usr/bin/env bash
# Sets up the machine, builds viravi and runs every test: the unit tests and
# the end-to-end suite, both through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default "$@"
