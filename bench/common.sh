# Sourced by the bench scripts: the repository's place, an optimised build of
# the targets a script needs, and a scratch directory that goes away (with
# any node the script started) when the script ends.
#
# Environment:
#   BUILD_DIR   optimised build to use or create (default: build-bench)

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build-bench}

# build_targets TARGET...: configures (once) and builds the targets.
build_targets() {
  (cd "$repo" && cmake --preset bench -B "$build" >/dev/null)
  cmake --build "$build" --target "$@" -j2 >/dev/null
}

# viravi_binary: VIRAVI_BIN when set, otherwise an optimised build of viravi.
viravi_binary() {
  if [[ -z ${VIRAVI_BIN:-} ]]; then
    build_targets viravi
    VIRAVI_BIN=$build/cmd/viravi/viravi
  fi
}

# make_workdir: sets $work to a fresh directory; $node_pid, when a script
# sets it, names a process to stop at the end.
make_workdir() {
  work=$(mktemp -d)
  node_pid=
  trap 'if [[ -n $node_pid ]]; then kill "$node_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
}
