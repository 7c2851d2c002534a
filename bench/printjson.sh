#!/usr/bin/env bash
# Times viravi's pretty output (printJSON) against the tools a user would
# otherwise pipe a reply through, `jq .` and `python3 -m json.tool
# --sort-keys`, on generated reply bodies of 1, 10 and 100 MB, all in one run.
# For each tool and size it prints the best wall time of RUNS runs as MB/s,
# the peak resident memory and that memory as a multiple of the body size.
#
# Environment:
#   BUILD_DIR        optimised build to use or create (default: build-bench)
#   BENCH_PRINTJSON  an already built bench_printjson (skips the build)
#   SIZES            body sizes in MB (default: "1 10 100")
#   RUNS             runs per tool and size, best wall time kept (default: 3)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}
sizes=${SIZES:-"1 10 100"}
runs=${RUNS:-3}

if [[ -z ${BENCH_PRINTJSON:-} ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIRAVI_BUILD_TESTS=OFF \
    >/dev/null
  cmake --build "$build" --target bench_printjson bench_numbers -j2 >/dev/null
  BENCH_PRINTJSON=$build/bench/bench_printjson
fi
bench_numbers=$(dirname "$BENCH_PRINTJSON")/bench_numbers

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Runs a command with its output discarded; prints "<wall seconds> <peak KB>".
measure_once() {
  local start end peak
  start=$(date +%s%N)
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -v -o "$data/time.txt" "$@" >/dev/null
    end=$(date +%s%N)
    peak=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$data/time.txt")
  else
    peak=$(python3 -c '
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
print(usage.ru_maxrss)' "$@")
    end=$(date +%s%N)
  fi
  echo "$(( (end - start) / 1000 ))e-6 $peak"
}

# Best wall time and largest peak over RUNS runs: "<seconds> <peak KB>".
measure() {
  local best="" worst_peak=0 wall peak
  for ((run = 0; run < runs; run++)); do
    read -r wall peak < <(measure_once "$@")
    best=$(python3 -c "print(min(float('$wall'), float('${best:-inf}')))")
    ((peak > worst_peak)) && worst_peak=$peak
  done
  echo "$best $worst_peak"
}

printf '%-8s %-26s %10s %10s %12s %10s %9s\n' \
  "body" "tool" "seconds" "MB/s" "peak MB" "peak/body" "vs jq"
for size in $sizes; do
  body=$data/body_$size.json
  python3 "$here/gen_bodies.py" "$size" "$body"
  bytes=$(stat -c %s "$body")
  declare -A seconds=()
  for tool in viravi jq json.tool; do
    case $tool in
      viravi) command=("$BENCH_PRINTJSON" "$body") ;;
      jq) command=(jq . "$body") ;;
      json.tool) command=(python3 -m json.tool --sort-keys "$body") ;;
    esac
    read -r wall peak < <(measure "${command[@]}")
    seconds[$tool]=$wall
    python3 - "$size" "$tool" "$bytes" "$wall" "$peak" "${seconds[jq]:-}" <<'EOF'
import sys
size, tool, body_bytes, wall, peak_kb, jq_wall = sys.argv[1:]
body_bytes, wall, peak = int(body_bytes), float(wall), int(peak_kb) * 1024
print(f'{size + " MB":<8} {tool:<26} {wall:10.3f} {body_bytes / wall / 1e6:10.1f} '
      f'{peak / 1e6:12.1f} {peak / body_bytes:10.2f}', end='')
print(f' {float(jq_wall) / wall:8.1f}x' if jq_wall else f' {"":>9}')
EOF
  done
done

# Our output must read back to the same data as the body (Python keeps
# integers exact, so a rounded identifier would show here).
first=$(echo "$sizes" | awk '{print $1}')
"$BENCH_PRINTJSON" "$data/body_$first.json" >"$data/shown.json"
python3 - "$data/body_$first.json" "$data/shown.json" <<'EOF'
import json, sys
same = json.load(open(sys.argv[1])) == json.load(open(sys.argv[2]))
print('check: output reads back to the body\'s data:', 'yes' if same else 'NO')
sys.exit(0 if same else 1)
EOF

# A body made of integers only, and the per-number cost of keeping digits.
python3 "$here/gen_bodies.py" 10 "$data/integers.json" integers
bytes=$(stat -c %s "$data/integers.json")
read -r wall peak < <(measure "$BENCH_PRINTJSON" "$data/integers.json")
python3 -c "print(f'viravi, integer-only 10 MB body: {$bytes / $wall / 1e6:.1f} MB/s,'
             f' peak/body {$peak * 1024 / $bytes:.2f}')"
if [[ -x $bench_numbers ]]; then "$bench_numbers"; fi
