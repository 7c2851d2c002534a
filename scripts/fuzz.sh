#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (into build-fuzz/) and runs each one
# for a number of seconds, one after the other, from a scratch copy of its
# seed corpus so that the corpora in the repository stay as committed.
#
#   scripts/fuzz.sh [--parallel] [--merge] [SECONDS] [TARGET...]
#                                        # default: 60 seconds, every target
#
# --parallel runs the targets side by side instead of one after the other.
# --merge then merges what each run found into the committed corpus
# (libFuzzer's -merge=1: only inputs that add coverage, so the corpus stays
# minimal; the committed seeds keep their names), and prints each corpus's
# size before and after. CI's short runs start from the committed corpora,
# so a long run merged and committed gives them its coverage.
#
# Targets are the files <layer>/fuzz/*.cpp of every layer; a target's
# seeds are <its dir>/corpus/<target>/ and its dictionary, if any,
# <its dir>/<target>.dict. Prints per target the executions, the final
# coverage (cov: edges, ft: features) and the size of the working corpus, and
# exits 1 when any target found a crash, a leak, a timeout or ran out of
# memory. Inputs that failed are kept in build-fuzz/fuzz-work/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
parallel=no
merge=no
while [ $# -gt 0 ]; do
  case $1 in
    --parallel) parallel=yes ;;
    --merge) merge=yes ;;
    *) break ;;
  esac
  shift
done
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

scripts/setup.sh fuzz

declare -A source_dir
all=()
for source in */fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  source_dir[$name]=$(dirname "$source")
  all+=("$name")
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${all[@]}")
fi
for name in "${targets[@]}"; do
  if [ -z "${source_dir[$name]:-}" ]; then
    echo "fuzz.sh: no such target: $name (targets: ${all[*]})" >&2
    exit 2
  fi
done

build=build-fuzz  # the fuzz preset's
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

work="$build/fuzz-work"
# fuzz_one NAME: runs one target from a scratch copy of its corpus; leaves
# its summary line in the scratch folder, and a "failed" mark on a finding.
fuzz_one() {
  local name=$1
  local dir=${source_dir[$name]}
  local binary="$build/${dir%/fuzz}/$name"
  local scratch="$work/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch/corpus" "$scratch/artifacts"
  if [ -d "$dir/corpus/$name" ]; then cp -R "$dir/corpus/$name/." "$scratch/corpus/"; fi
  # -timeout is there to catch a hang, not to time an input: the deepest
  # seeds take seconds of CPU under the sanitizers on a loaded machine.
  local options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$scratch/artifacts/")
  if [ -f "$dir/$name.dict" ]; then options+=(-dict="$dir/$name.dict"); fi

  echo "== $name: ${seconds}s" >&2
  local status=0
  "$binary" "${options[@]}" "$scratch/corpus" >"$scratch/log" 2>&1 || status=$?

  # The last status line ("#N DONE cov: .. ft: .. corp: ..") has the final
  # coverage; the final stats have the executions and their rate.
  local last execs rate cov ft corpus verdict=ok
  last=$(grep -aE '^#[0-9]+[[:space:]]' "$scratch/log" | tail -n 1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/log")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  corpus=$(find "$scratch/corpus" -type f | wc -l)
  if [ "$status" -ne 0 ]; then
    verdict="FAILED (exit $status)"
    touch "$scratch/failed"
    {
      echo "-- $name failed; the end of its log ($scratch/log):"
      tail -n 40 "$scratch/log"
      find "$scratch/artifacts" -type f -printf '   input kept: %p\n'
    } >&2
  elif [ "$merge" = yes ]; then
    local committed="$dir/corpus/$name" before after
    mkdir -p "$committed"
    before="$(find "$committed" -type f | wc -l) files, $(du -sk "$committed" | cut -f1) KiB"
    "$binary" -merge=1 -timeout=60 -rss_limit_mb=2048 "$committed" "$scratch/corpus" \
      >"$scratch/merge.log" 2>&1 || verdict="merge FAILED (see $scratch/merge.log)"
    after="$(find "$committed" -type f | wc -l) files, $(du -sk "$committed" | cut -f1) KiB"
    verdict="$verdict; committed corpus $before -> $after"
  fi
  printf '%-24s %12s %9s %7s %7s %8s  %s\n' "$name" "${execs:-?}" "${rate:-?}" \
    "${cov:-?}" "${ft:-?}" "$corpus" "$verdict" >"$scratch/summary"
}

for name in "${targets[@]}"; do
  if [ "$parallel" = yes ]; then fuzz_one "$name" & else fuzz_one "$name"; fi
done
wait
summary=()
failed=()
for name in "${targets[@]}"; do
  summary+=("$(cat "$work/$name/summary")")
  if [ -e "$work/$name/failed" ]; then failed+=("$name"); fi
done

echo
printf '%-24s %12s %9s %7s %7s %8s  %s\n' target executions exec/s cov ft corpus result
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
