#!/usr/bin/env bash
# The whole suite under AddressSanitizer and UBSan, in build-sanitize/.
#
#   scripts/sanitize.sh [ctest options...]   # e.g. -R e2e.test_help
exec "$(dirname "$0")/test.sh" sanitize "$@"
