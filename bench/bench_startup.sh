#!/usr/bin/env bash
# What one run of viravi costs, side by side in one run, medians over many
# runs (bench_runtimes: no shell or interpreter between the timer and the
# program, the commands taking turns):
#
#   - `viravi --help` and `viravi __complete gr` (no engine loaded) against a
#     C program that does nothing: target at most 1.5 times its time;
#   - `viravi status` against `curl -s` of the same address, on a local plain
#     http node (target at most 0.3 times curl's time) and on a local https
#     node speaking HTTP/2 (at most 0.7 times); the http node is
#     bench_status_node (C, one reply per connection), the https one nginx
#     (TLS 1.3, HTTP/2, the same reply), with a certificate made here that
#     both clients trust through SSL_CERT_FILE / CURL_CA_BUNDLE;
#   - the start-up cost of each build of the HTTP engine, above the C program
#     that does nothing: opened, set up and torn down with no request
#     (bench_engine_start), beside Debian's own libcurl for comparison.
#
# Environment:
#   BUILD_DIR   optimised build to use or create (default: build-bench)
#   VIRAVI_BIN  an already built viravi (skips its build; the engine is then
#               the one its RUNPATH leads to)
#   RUNS        runs per command (default: 300)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
runs=${RUNS:-300}

viravi_binary
build_targets bench_runtimes bench_status_node bench_engine_start bench_nothing curl_engine
tools=$build/bench
engine_dir=$build/engine

make_workdir
nginx_pid=
trap 'kill $node_pid $nginx_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# Nothing here may go through a proxy of the machine running this.
unset HTTP_PROXY http_proxy HTTPS_PROXY https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

"$tools/bench_status_node" 0 >"$work/port" &
node_pid=$!
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
http_url="http://127.0.0.1:$(cat "$work/port")"

# Both clients trust the test certificate, and only it, the same way.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
export SSL_CERT_FILE=$work/cert.pem CURL_CA_BUNDLE=$work/cert.pem
unset SSL_CERT_DIR

https_url=
if command -v nginx >/dev/null; then
  https_port=$(free_port)
  mkdir -p "$work/nginx/logs"
  body='{"status":"running","uptime":3725,"peer_count":4,"group_count":2,"dht_stats":{"PutCount":12,"GetCount":30,"QueryCount":7},"timestamp":1760000000,"mail_stats":{"total_messages":5,"store_count":3,"fetch_count":2}}'
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 64; }
http {
  log_format protocol '\$server_protocol \$http_user_agent';
  access_log $work/nginx/logs/access.log protocol;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server {
    listen 127.0.0.1:$https_port ssl http2;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.3;
    location / {
      default_type application/json;
      return 200 '$body';
    }
  }
}
EOF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  https_url="https://127.0.0.1:$https_port"
  for _ in $(seq 50); do
    curl -s -o /dev/null "$https_url/" && break
    sleep 0.1
  done
else
  echo "nginx is not installed: the https rows are left out (scripts/setup.sh installs it)" >&2
fi

# Everything must work before anything is timed; the https node must be
# spoken to over HTTP/2 by both.
"$VIRAVI_BIN" --node "$http_url" status >/dev/null
curl -sf "$http_url/api/v1/status" >/dev/null
if [[ -n $https_url ]]; then
  "$VIRAVI_BIN" --node "$https_url" status >/dev/null
  [[ $(curl -s -o /dev/null -w '%{http_version}' "$https_url/api/v1/status") == 2 ]] ||
    { echo "curl did not speak HTTP/2 to nginx" >&2; exit 1; }
  grep -q '^HTTP/2.0 viravi/' "$work/nginx/logs/access.log" ||
    { echo "viravi did not speak HTTP/2 to nginx" >&2; exit 1; }
fi

curl_bin=$(command -v curl)
commands=(
  "nothing=$tools/bench_nothing"
  "help=$VIRAVI_BIN --help"
  "complete=$VIRAVI_BIN __complete gr"
  "viravi-http=$VIRAVI_BIN --node $http_url status"
  "curl-http=$curl_bin -s $http_url/api/v1/status"
)
if [[ -n $https_url ]]; then
  commands+=("viravi-https=$VIRAVI_BIN --node $https_url status"
             "curl-https=$curl_bin -s $https_url/api/v1/status")
fi
commands+=("engine-plain=$tools/bench_engine_start $engine_dir/libviravi-curl-plain.so"
           "engine-tls=$tools/bench_engine_start $engine_dir/libviravi-curl-tls.so")
system_curl=$(ldconfig -p | sed -n 's/^\tlibcurl.so.4 (libc6,x86-64) => //p' | head -n 1)
if [[ -n $system_curl ]]; then
  commands+=("engine-system=$tools/bench_engine_start $system_curl")
fi

echo "$runs runs of each command, taking turns; medians, with the 10th and 90th percentiles"
"$tools/bench_runtimes" "$runs" "${commands[@]}" >"$work/times"

awk -F '\t' '
  { median[$1] = $2; low[$1] = $3; high[$1] = $4; order[++n] = $1 }
  function row(label, what, base, target,   ratio, verdict) {
    if (!(label in median)) return
    line = sprintf("%-44s %8.2f %7.2f %7.2f", what, median[label], low[label], high[label])
    if (base != "") {
      ratio = median[label] / median[base]
      verdict = ratio <= target ? "met" : "MISSED"
      line = line sprintf("   %5.3fx %-6s (target <= %.1fx)", ratio, base_name[base], target) " " verdict
    }
    print line
  }
  function extra(label, what) {
    if (!(label in median)) return
    printf "%-44s %8.2f ms\n", what, median[label] - median["nothing"]
  }
  END {
    base_name["nothing"] = "C"; base_name["curl-http"] = "curl"; base_name["curl-https"] = "curl"
    printf "%-44s %8s %7s %7s\n", "", "median", "p10", "p90"
    row("nothing", "C program doing nothing")
    row("help", "viravi --help", "nothing", 1.5)
    row("complete", "viravi __complete gr", "nothing", 1.5)
    row("viravi-http", "viravi status, plain http node", "curl-http", 0.3)
    row("curl-http", "curl -s, plain http node")
    row("viravi-https", "viravi status, https node (HTTP/2)", "curl-https", 0.7)
    row("curl-https", "curl -s, https node (HTTP/2)")
    print ""
    print "Start-up of each engine (open, set up, tear down; no request), above the C program:"
    extra("engine-plain", "  viravi engine without TLS (HTTP)")
    extra("engine-tls", "  viravi engine with TLS (+ OpenSSL, nghttp2)")
    extra("engine-system", "  Debian'"'"'s libcurl.so.4 (7.88.1), for comparison")
  }' "$work/times"
