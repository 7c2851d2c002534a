#!/usr/bin/env bash
# Builds viravi, its unit tests and the end-to-end suite's binary with
# AddressSanitizer (leak checks on) and UBSan into build-sanitize/, then runs
# the whole CTest suite there. The preset's test environment makes every
# sanitizer report end the process with status 86, so a report fails the
# test that ran into it, whatever status that test expected.
#
#   scripts/sanitize.sh [ctest options...]   # e.g. -R e2e.test_help
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize "$@"
