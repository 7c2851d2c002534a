#!/usr/bin/env bash
# Times viravi's pretty output (printJson) against `jq .` and
# `python3 -m json.tool --sort-keys` on generated reply bodies of 1, 10 and
# 100 MB in one run, and prints MB/s, speed relative to jq, and peak memory
# as a multiple of the body size (see printjson_bench.py for the method).
#
# Environment:
#   BUILD_DIR        optimised build to use or create (default: build-bench)
#   BENCH_PRINTJSON  an already built bench_printjson (skips the build)
#   SIZES            body sizes in MB (default: "1 10 100")
#   RUNS             runs per tool and size, best wall time kept (default: 3)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

if [[ -z ${BENCH_PRINTJSON:-} ]]; then
  build_targets bench_printjson bench_numbers
  BENCH_PRINTJSON=$build/bench/bench_printjson
fi

exec python3 "$here/printjson_bench.py" "$BENCH_PRINTJSON" \
  "$(dirname "$BENCH_PRINTJSON")/bench_numbers"
