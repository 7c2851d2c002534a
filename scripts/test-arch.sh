#!/usr/bin/env bash
# Cross-builds viravi for another architecture and runs its tests there,
# under qemu's user-mode emulation: the unit tests and the end-to-end
# modules, against the same local servers as on this machine (the servers and
# the test harness are this machine's own programs; only viravi and the unit
# test programs are foreign).
#
#   scripts/test-arch.sh ARCH [CTEST-ARGUMENTS...]    # ARCH: arm64 or armhf
#
# e.g. `scripts/test-arch.sh armhf -E '^e2e'` for the unit tests alone.
# Sets the machine up first (scripts/emulation.sh), then configures, builds
# and tests with the CMake presets of the same name (build-arm64/,
# build-armhf/).
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
  arm64 | armhf) arch=$1 ;;
  *)
    echo "usage: $0 arm64|armhf [CTEST-ARGUMENTS...]" >&2
    exit 2
    ;;
esac
shift

scripts/emulation.sh
cmake --preset "$arch" >/dev/null
cmake --build --preset "$arch"
ctest --preset "$arch" "$@"
