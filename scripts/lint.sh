#!/usr/bin/env bash
# Checks the C and C++ sources without running them: every file is laid out
# as .clang-format says (clang-format --dry-run), and every file the build
# compiles passes the clang-tidy checks of .clang-tidy. Any finding fails.
# clang-tidy reads the default build's compile commands, so this configures
# that build (scripts/test.sh's) when it is not there yet.
#
#   scripts/lint.sh            # both checks
#   scripts/lint.sh FILE...    # both checks on these files only
#
# Environment: CLANG_TIDY, CLANG_FORMAT   the programs to run (default:
# clang-tidy, clang-format, Debian's current versions)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh lint
start=$SECONDS

if [ $# -gt 0 ]; then
  sources=("$@")
else
  # The generated Unicode tables (text/unicode_tables.inc) are laid out by
  # their generator.
  mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
fi

echo "== clang-format: ${#sources[@]} files" >&2
"${CLANG_FORMAT:-clang-format}" --dry-run -Werror "${sources[@]}"

cmake --preset default >/dev/null
# The files the build compiles (headers are checked through them), as
# named in the compile commands; the libcurl build's own are not ours.
mapfile -t compiled < <(python3 - "${sources[@]}" <<'PY'
import json, os, sys
wanted = {os.path.realpath(f) for f in sys.argv[1:]}
with open('build/compile_commands.json') as f:
    files = {os.path.realpath(os.path.join(e['directory'], e['file'])) for e in json.load(f)}
print('\n'.join(sorted(files & wanted)))
PY
)
echo "== clang-tidy: ${#compiled[@]} files" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
if [ ${#compiled[@]} -gt 0 ]; then
  printf '%s\0' "${compiled[@]}" |
    xargs -0 -P "$(nproc)" -n 1 "${CLANG_TIDY:-clang-tidy}" -p build --quiet >"$log" 2>&1 || status=$?
fi
# Each file's count of the system headers' warnings, which are not shown,
# says nothing.
grep -v '^[0-9]* warnings\? generated\.$' "$log" || true
echo "lint: $((SECONDS - start)) s" >&2
if [ $status -ne 0 ]; then
  echo "lint: clang-tidy has findings" >&2
  exit 1
fi
