#!/usr/bin/env bash
# What a TAB costs: the completion request a shell script runs, timed in one
# run beside two floors, a C program that does nothing (process start-up
# alone) and `curl --version` (a program linked against libcurl like viravi),
# and beside a request that also looks group IDs up on a development node.
# Prints mean and minimum wall time per call.
#
# Environment:
#   BUILD_DIR   optimised build to use or create (default: build-bench)
#   VIRAVI_BIN  an already built viravi (skips the build)
#   RUNS        calls per command (default: 300)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
runs=${RUNS:-300}

viravi_binary

make_workdir

# Nothing here may go through a proxy of the machine running this.
unset HTTP_PROXY http_proxy HTTPS_PROXY https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy

echo 'int main(void) { return 0; }' >"$work/nothing.c"
cc -O2 -o "$work/nothing" "$work/nothing.c"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
node="http://127.0.0.1:$port"
python3 "$repo/devnode/devnode.py" --port "$port" >/dev/null &
node_pid=$!
for _ in $(seq 100); do
  "$VIRAVI_BIN" --node "$node" status >/dev/null 2>&1 && break
  sleep 0.1
done
for name in ops dev; do "$VIRAVI_BIN" --node "$node" group create "$name" >/dev/null; done

# The look-up must find the groups, or its timing would be that of a failure.
ids=$("$VIRAVI_BIN" __complete --node "$node" group info '' | grep -c '^grp' || true)
if [[ $ids != 2 ]]; then
  echo "the completion request found $ids groups on $node, not 2" >&2
  exit 1
fi

echo "$runs calls each; the node is $node"
python3 - "$runs" "$work/nothing" "$VIRAVI_BIN" "$node" <<'PY'
import statistics, subprocess, sys, time
runs, nothing, viravi, node = int(sys.argv[1]), *sys.argv[2:]
commands = [
    ("C program doing nothing", [nothing]),
    ("curl --version", ["curl", "--version"]),
    ("viravi __complete gr", [viravi, "__complete", "gr"]),
    ("viravi __complete group info (2 groups)",
     [viravi, "__complete", "--node", node, "group", "info", ""]),
]
print(f"{'command':<42}{'mean ms':>9}{'min ms':>9}")
for label, argv in commands:
    for _ in range(10):  # warm-up: page cache, the node's first connections
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    print(f"{label:<42}{statistics.mean(times) * 1e3:9.2f}{min(times) * 1e3:9.2f}")
PY
