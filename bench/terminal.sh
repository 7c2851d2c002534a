#!/usr/bin/env bash
# Times viravi's output of a large reply body to a pipe and to a terminal
# (a pseudo-terminal in raw mode, where control characters are escaped), for
# a JSON body and for one that is shown as it came (see terminal_bench.py).
#
# Environment:
#   BUILD_DIR    optimised build to use or create (default: build-bench)
#   VIRAVI_BIN   an already built viravi (skips the build)
#   VIRAVI_BASE  another viravi whose figures are shown beside (optional)
#   SIZE_MB      body size in MB (default: 10)
#   RUNS         runs per figure, best wall time kept (default: 5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

viravi_binary

exec python3 "$here/terminal_bench.py" "$VIRAVI_BIN" ${VIRAVI_BASE:+"$VIRAVI_BASE"}
