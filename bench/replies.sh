#!/usr/bin/env bash
# Peak memory and time of the layouts of `status` and `group list` on large
# replies, against the pretty output (`group info`) on the same bytes, each
# run against a local node that serves one generated body for every path;
# also the shapes that cost a generic tree the most: an object of 10^6 keys
# and an array of empty arrays (see replies_bench.py for the method).
#
# Environment:
#   BUILD_DIR   optimised build to use or create (default: build-bench)
#   VIRAVI_BIN  a viravi to measure instead (another build, an older one)
#   SIZES       body sizes in MB (default: "20 200")
#   RUNS        runs per command and body, best wall time kept (default: 3)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

viravi_binary
exec python3 "$here/replies_bench.py" "$VIRAVI_BIN"
