#!/usr/bin/env bash
# Runs the end-to-end suite (both engines) over and over on a machine kept
# busy, and counts the failures of each module: a row that fails only now
# and then under load has a cause (a fixed short timeout, a race in an
# accept loop) to be found and fixed.
#
#   scripts/e2e-loaded.sh [RUNS]     # default 20, in build/ (BUILD_DIR=...)
#
# While it runs, one busy loop per processor (VIRAVI_LOAD_LOOPS to change)
# competes with the suite, which runs with twice as many jobs as there are
# processors. Each run's ctest output is kept in BUILD_DIR/e2e-loaded/;
# the end prints, per module that ever failed, how often, and exits 1 if
# any did.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-20}
build=${BUILD_DIR:-build}
cpus=$(nproc)
loops=${VIRAVI_LOAD_LOOPS:-$cpus}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "e2e-loaded.sh: no configured build in $build (cmake --preset default && cmake --build --preset default)" >&2
  exit 1
fi
logs=$build/e2e-loaded
rm -rf "$logs"
mkdir -p "$logs"

busy=()
stop_load() {
  for pid in ${busy[@]+"${busy[@]}"}; do kill "$pid" 2>/dev/null || true; done
}
trap stop_load EXIT
for _ in $(seq "$loops"); do
  (while :; do :; done) &
  busy+=($!)
done

declare -A failures=()
for run in $(seq "$runs"); do
  log=$logs/run-$run.log
  status=0
  ctest --test-dir "$build" -R '^e2e' -j $((2 * cpus)) --timeout 900 >"$log" 2>&1 || status=$?
  failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(e2e[^ ]*\) (.*$/\1/p' "$log")
  if [ $status -ne 0 ] && [ -z "$failed" ]; then failed="ctest-exit-$status"; fi
  for name in $failed; do failures[$name]=$((${failures[$name]:-0} + 1)); done
  echo "run $run/$runs: $(tail -n 20 "$log" | grep -m1 'tests passed' || echo "ctest exit $status")" \
    "${failed:+- failed: $(tr '\n' ' ' <<<"$failed")}"
done

echo
echo "failures in $runs loaded runs ($loops busy loops, ctest -j $((2 * cpus))):"
if [ ${#failures[@]} -eq 0 ]; then
  echo "  none"
  exit 0
fi
for name in "${!failures[@]}"; do printf '  %-50s %d\n' "$name" "${failures[$name]}"; done | sort
exit 1
