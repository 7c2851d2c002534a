#!/usr/bin/env bash
# Sets up the machine, builds viravi with one CMake preset and runs every
# test there through CTest: the unit tests and the end-to-end suite.
#
#   scripts/test.sh [PRESET] [ctest options...]   # e.g. scripts/test.sh -R e2e.test_help
#
# PRESET is `default` when left out. With `sanitize` (scripts/sanitize.sh)
# everything is built with AddressSanitizer (leak checks on) and UBSan, and
# the preset's test environment makes every sanitizer report end the process
# with status 86, so a report fails the test that ran into it, whatever
# status that test expected.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
if [[ $# -gt 0 && $1 != -* ]]; then
  preset=$1
  shift
fi

scripts/setup.sh test
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" "$@"
