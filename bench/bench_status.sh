#!/usr/bin/env bash
# Times one `viravi status` round trip against `curl -s` of the same address,
# in the same run, against a tiny local node (python3's http.server) that
# answers /api/v1/status with a typical reply. Uses hyperfine when present,
# otherwise a python timing loop. Prints the mean wall time of each.
#
# Environment:
#   BUILD_DIR   optimised build to use or create (default: build-bench)
#   VIRAVI_BIN  an already built viravi (skips the build)
#   RUNS        runs per command (default: 200)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
runs=${RUNS:-200}

viravi_binary

make_workdir

# The node: one reply for every GET, HTTP/1.1, the connection closed after it.
cat >"$work/node.py" <<'PY'
import http.server, sys
BODY = (b'{"status":"running","uptime":3725,"peer_count":4,"group_count":2,'
        b'"dht_stats":{"PutCount":12,"GetCount":30,"QueryCount":7},'
        b'"timestamp":1760000000,"mail_stats":{"total_messages":5,"store_count":3,'
        b'"fetch_count":2}}')
class Node(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args): pass
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(BODY)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(BODY)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Node)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$work/node.py" >"$work/port" &
node_pid=$!
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$work/port")"

# Both must work before anything is timed.
"$VIRAVI_BIN" --node "$url" status >/dev/null
curl -s "$url/api/v1/status" >/dev/null

# Neither tool may be sent through a proxy of the machine running this.
unset HTTP_PROXY http_proxy HTTPS_PROXY https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy

viravi_cmd="$VIRAVI_BIN --node $url status"
curl_cmd="curl -s $url/api/v1/status"
echo "node: $url, $runs runs each"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 10 --runs "$runs" "$viravi_cmd" "$curl_cmd"
  exit 0
fi

python3 - "$runs" "$viravi_cmd" "$curl_cmd" <<'PY'
import statistics, subprocess, sys, time
runs = int(sys.argv[1])
results = {}
for command in sys.argv[2:]:
    argv = command.split()
    for _ in range(10):  # warm-up: page cache, the node's first connection
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    results[command] = times
    print(f"{argv[0].rsplit('/', 1)[-1]:>8}: mean {statistics.mean(times) * 1e3:6.2f} ms"
          f"  ± {statistics.stdev(times) * 1e3:5.2f} ms  (min {min(times) * 1e3:.2f} ms)")
viravi, curl = (statistics.mean(t) for t in results.values())
print(f"viravi / curl: {viravi / curl:.2f}x")
PY
