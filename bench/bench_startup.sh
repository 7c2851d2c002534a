#!/usr/bin/env bash
# What one run of viravi costs, side by side in one run, medians over many
# runs (bench_runtimes: no shell or interpreter between the timer and the
# program, the commands taking turns), each figure printed beside the one it
# is held against:
#
#   - `viravi --help` and `viravi __complete gr` (no engine loaded) against a
#     C program that does nothing: target at most 1.2 times its time;
#   - `viravi status` against `curl -s` of the same address, on a local plain
#     http node (target at most 0.27 times curl's time) and on a local https
#     node speaking HTTP/2. The http node is bench_status_node (C, one reply
#     per connection), the https one nginx (TLS 1.3, HTTP/2, the same reply)
#     with a certificate chain made here: a test CA, an intermediate and the
#     server's certificate, nginx sending the last two. Both clients trust the
#     test CA in two ways:
#       * the default trust store, what a user meets: the test CA added the
#         way an administrator adds one (update-ca-certificates with the CA in
#         /usr/local/share/ca-certificates), into a store built from the
#         system's CA list, made and used only inside a private mount namespace
#         (unshare -m, bind mounts over /etc/ssl/certs and
#         /usr/local/share/ca-certificates), so the machine's own store is
#         never touched. Needs root; without it these rows are left out, and
#         the script says so. Targets: viravi at most 0.4 times curl, and at
#         most 1.15 times viravi with the one-certificate file. Beside them,
#         for comparison, viravi with SSL_CERT_FILE naming the store's whole
#         bundle, which it then parses on every call;
#       * a file holding the test CA alone (SSL_CERT_FILE for viravi,
#         CURL_CA_BUNDLE for curl): target at most 0.7 times curl;
#   - the start-up cost of each build of the HTTP engine, above the C program
#     that does nothing: opened, set up and torn down with no request
#     (bench_engine_start), beside Debian's own libcurl for comparison.
#
# Then where the time of `--help` goes, against floors built here
# (bench/floor/): the C program, the same with libm, a C++ program linked as
# viravi is that formats with std::to_chars and writes without iostreams,
# and that program with iostreams. Processor time and page faults per run
# from `perf stat` (instructions too where the machine counts them; skipped
# where perf cannot run), and, where valgrind is installed, callgrind's
# count of instructions per run, the functions `--help` spends them in, and
# whether it constructs a std::locale. Last, whether the binary holds
# iostreams' start-up object at all (`nm -C`: std::ios_base::Init must be
# absent).
#
# Environment:
#   BUILD_DIR   optimised build to use or create (default: build-bench)
#   VIRAVI_BIN  an already built viravi (skips its build; the engine is then
#               the one its RUNPATH leads to)
#   RUNS        runs per command (default: 300)
#   PERF_RUNS   runs per command under perf stat (default: 200)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
runs=${RUNS:-300}
perf_runs=${PERF_RUNS:-200}

viravi_binary
build_targets bench_runtimes bench_status_node bench_engine_start bench_nothing curl_engine \
  bench_floor_libm bench_floor_cxx bench_floor_iostream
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

# A test CA, an intermediate it signs, and the server's certificate signed
# by the intermediate, as a public CA issues them.
cert() { # NAME SUBJECT ISSUER EXTENSIONS...
  local name=$1 subject=$2 issuer=$3
  shift 3
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "$subject" \
    -keyout "$work/$name.key" -out "$work/$name.csr" 2>/dev/null
  printf '%s\n' "$@" >"$work/$name.ext"
  if [[ $issuer == self ]]; then
    openssl x509 -req -in "$work/$name.csr" -key "$work/$name.key" -days 2 \
      -extfile "$work/$name.ext" -out "$work/$name.pem" 2>/dev/null
  else
    openssl x509 -req -in "$work/$name.csr" -CA "$work/$issuer.pem" -CAkey "$work/$issuer.key" \
      -CAcreateserial -days 2 -extfile "$work/$name.ext" -out "$work/$name.pem" 2>/dev/null
  fi
}
ca_extensions=(basicConstraints=critical,CA:TRUE keyUsage=critical,keyCertSign,cRLSign)
cert ca "/CN=viravi bench CA" self "${ca_extensions[@]}"
cert intermediate "/CN=viravi bench intermediate" ca "${ca_extensions[@]}"
cert server /CN=127.0.0.1 intermediate subjectAltName=IP:127.0.0.1 basicConstraints=CA:FALSE \
  extendedKeyUsage=serverAuth
cat "$work/server.pem" "$work/intermediate.pem" >"$work/chain.pem"

# No variable of the machine running this may name trusted roots: each
# command below gets exactly the ones it names.
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE

# in_store COMMAND...: runs COMMAND in a private mount namespace that sees
# the store made in $work/store as the system's trusted certificates.
in_store() {
  unshare --mount --propagation private -- sh -c '
    mount --bind "$1/certs" /etc/ssl/certs &&
    mount --bind "$1/local" /usr/local/share/ca-certificates &&
    if [ -d /etc/ca-certificates/update.d ]; then
      mount --bind "$1/hooks" /etc/ca-certificates/update.d
    fi && shift && exec "$@"' sh "$work/store" "$@"
}

# The system's store as update-ca-certificates builds it from the system's
# CA list, with the test CA added as an administrator adds one; its hooks
# (which would act outside the namespace) see an empty directory.
default_store=
if [[ $EUID -ne 0 ]]; then
  echo "not root: the rows with the default trust store are left out (they need a private" \
    "mount namespace over /etc/ssl/certs)" >&2
elif ! command -v update-ca-certificates >/dev/null || [[ ! -d /etc/ssl/certs ]] ||
  [[ ! -d /usr/local/share/ca-certificates ]]; then
  echo "no update-ca-certificates or no /etc/ssl/certs: the rows with the default trust" \
    "store are left out (scripts/setup.sh installs ca-certificates)" >&2
else
  mkdir -p "$work/store/certs" "$work/store/local" "$work/store/hooks"
  cp "$work/ca.pem" "$work/store/local/viravi-bench-ca.crt"
  if in_store update-ca-certificates --fresh >"$work/store.log" 2>&1; then
    default_store=yes
  else
    echo "a private mount namespace with the test store could not be made (unshare -m):" \
      "the rows with the default trust store are left out" >&2
    sed 's/^/  /' "$work/store.log" >&2
  fi
fi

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
    ssl_certificate $work/chain.pem;
    ssl_certificate_key $work/server.key;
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
    curl -s --cacert "$work/ca.pem" -o /dev/null "$https_url/" && break
    sleep 0.1
  done
else
  echo "nginx is not installed: the https rows are left out (scripts/setup.sh installs it)" >&2
fi

# Everything must work before anything is timed; the https node must be
# spoken to over HTTP/2 by both, in both ways of trusting it.
file_trust_viravi="SSL_CERT_FILE=$work/ca.pem"
file_trust_curl="CURL_CA_BUNDLE=$work/ca.pem"
"$VIRAVI_BIN" --node "$http_url" status >/dev/null
curl -sf "$http_url/api/v1/status" >/dev/null
curl_bin=$(command -v curl)
check_https() { # PREFIX...: the command that runs each client, before it
  "$@" "$VIRAVI_BIN" --node "$https_url" status >/dev/null
  [[ $("$@" "$curl_bin" -s -o /dev/null -w '%{http_version}' "$https_url/api/v1/status") == 2 ]] ||
    { echo "curl did not speak HTTP/2 to nginx" >&2; exit 1; }
}
if [[ -n $https_url ]]; then
  check_https env "$file_trust_viravi" "$file_trust_curl"
  if [[ -n $default_store ]]; then
    check_https in_store
    # Outside the namespace the test CA is trusted by nobody.
    if "$VIRAVI_BIN" --node "$https_url" status >/dev/null 2>&1; then
      echo "viravi trusted the test CA outside the test store" >&2
      exit 1
    fi
  fi
  [[ $(grep -c '^HTTP/2.0 viravi/' "$work/nginx/logs/access.log") -ge 1 ]] ||
    { echo "viravi did not speak HTTP/2 to nginx" >&2; exit 1; }
fi

commands=(
  "nothing=$tools/bench_nothing"
  "help=$VIRAVI_BIN --help"
  "complete=$VIRAVI_BIN __complete gr"
  "viravi-http=$VIRAVI_BIN --node $http_url status"
  "curl-http=$curl_bin -s $http_url/api/v1/status"
)
if [[ -n $https_url ]]; then
  commands+=("viravi-https-file=$file_trust_viravi $VIRAVI_BIN --node $https_url status"
             "curl-https-file=$file_trust_curl $curl_bin -s $https_url/api/v1/status")
  if [[ -n $default_store ]]; then
    store_bundle=/etc/ssl/certs/ca-certificates.crt
    commands+=("viravi-https-store=$VIRAVI_BIN --node $https_url status"
               "curl-https-store=$curl_bin -s $https_url/api/v1/status"
               "viravi-https-bundle=SSL_CERT_FILE=$store_bundle $VIRAVI_BIN --node $https_url status")
  fi
fi
commands+=("engine-plain=$tools/bench_engine_start $engine_dir/libviravi-curl-plain.so"
           "engine-tls=$tools/bench_engine_start $engine_dir/libviravi-curl-tls.so")
system_curl=$(ldconfig -p | sed -n 's/^\tlibcurl.so.4 (libc6,x86-64) => //p' | head -n 1)
if [[ -n $system_curl ]]; then
  commands+=("engine-system=$tools/bench_engine_start $system_curl")
fi

# The whole timed run happens in the namespace when the default store is in
# use: every command pays the same, and only the ones that take the default
# store see the test CA.
timer=("$tools/bench_runtimes")
if [[ -n $default_store ]]; then
  timer=(in_store "${timer[@]}")
  echo "In a private mount namespace whose /etc/ssl/certs holds the system's CAs and the test CA"
  echo "($(ls "$work/store/certs" | grep -cE '^[0-9a-f]{8}\.[0-9]+$') hashed names, $(grep -c 'BEGIN CERTIFICATE' "$work/store/certs/ca-certificates.crt") certificates in ca-certificates.crt), as update-ca-certificates lays it out."
fi
echo "$runs runs of each command, taking turns; medians, with the 10th and 90th percentiles"
"${timer[@]}" "$runs" "${commands[@]}" >"$work/times"

awk -F '\t' '
  { median[$1] = $2; low[$1] = $3; high[$1] = $4; order[++n] = $1 }
  function ratio(label, base, target,   r) {
    r = median[label] / median[base]
    return sprintf("  %-10s %8.2f  %6.3fx  <= %.2fx  %s", base_name[base], median[base], r, target,
                   r <= target ? "met" : "MISSED")
  }
  function row(label, what, base, target) {
    if (!(label in median)) return
    line = sprintf("%-48s %8.2f %7.2f %7.2f", what, median[label], low[label], high[label])
    if (base != "") line = line ratio(label, base, target)
    print line
  }
  function also(label, base, target) {
    if (!(label in median) || !(base in median)) return
    printf "%-48s %24s%s\n", "", "", ratio(label, base, target)
  }
  function extra(label, what) {
    if (!(label in median)) return
    printf "%-48s %8.2f ms\n", what, median[label] - median["nothing"]
  }
  END {
    base_name["nothing"] = "C program"; base_name["curl-http"] = "curl -s"
    base_name["curl-https-file"] = "curl -s"; base_name["curl-https-store"] = "curl -s"
    base_name["viravi-https-file"] = "one-cert"
    printf "%-48s %8s %7s %7s  %-10s %8s  %7s  %7s\n", "ms", "median", "p10", "p90", "beside",
           "median", "ratio", "target"
    row("nothing", "C program doing nothing")
    row("help", "viravi --help", "nothing", 1.2)
    row("complete", "viravi __complete gr", "nothing", 1.2)
    row("viravi-http", "viravi status, plain http node", "curl-http", 0.27)
    row("curl-http", "curl -s, plain http node")
    row("viravi-https-store", "viravi status, https (HTTP/2), default store", "curl-https-store", 0.4)
    also("viravi-https-store", "viravi-https-file", 1.15)
    row("curl-https-store", "curl -s, https (HTTP/2), default store")
    row("viravi-https-bundle", "viravi status, https, the bundle named (whole)")
    row("viravi-https-file", "viravi status, https (HTTP/2), one-cert file", "curl-https-file", 0.7)
    row("curl-https-file", "curl -s, https (HTTP/2), one-cert file")
    print ""
    print "Start-up of each engine (open, set up, tear down; no request), above the C program:"
    extra("engine-plain", "  viravi engine without TLS (HTTP)")
    extra("engine-tls", "  viravi engine with TLS (+ OpenSSL, nghttp2)")
    extra("engine-system", "  Debian'"'"'s libcurl.so.4 (7.88.1), for comparison")
  }' "$work/times"

# Where the time of --help goes: viravi beside the floors it stands on.
floors=(
  "C program doing nothing|$tools/bench_nothing"
  "C program with libm|$tools/bench_floor_libm"
  "C++, to_chars, own writer, no iostreams|$tools/bench_floor_cxx"
  "the same with iostreams|$tools/bench_floor_iostream"
  "viravi --help|$VIRAVI_BIN --help"
  "viravi __complete gr|$VIRAVI_BIN __complete gr"
)

echo
if ! command -v perf >/dev/null || ! perf stat -e task-clock true >/dev/null 2>&1; then
  echo "perf stat cannot run here: the processor-time breakdown is left out"
else
  # Page faults show how much of the program a run maps.
  events=task-clock,page-faults
  if perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
    events=task-clock,page-faults,instructions:u
  fi
  # In rounds, every command in each, so that a busy stretch of the machine
  # falls on all of them alike; the median of each command's round means.
  rounds=5
  per_round=$(((perf_runs + rounds - 1) / rounds))
  echo "Processor time per run (perf stat, $rounds rounds of $per_round runs of each, taking turns;" \
    "medians of the round means; $events), beside the C program:"
  for round in $(seq "$rounds"); do
    for entry in "${floors[@]}"; do
      what=${entry%%|*}
      read -r -a command <<<"${entry#*|}"
      perf stat -x, -e "$events" -r "$per_round" -- "${command[@]}" >/dev/null 2>"$work/perf" ||
        { echo "perf stat failed on: ${command[*]}" >&2; cat "$work/perf" >&2; exit 1; }
      awk -F, -v what="$what" '
        $3 == "task-clock" { ms = $1 } $3 == "page-faults" { faults = $1 }
        $3 ~ /^instructions/ { ins = $1 }
        END { printf "%s\t%s\t%s\t%s\n", what, ms, faults, ins }' "$work/perf"
    done
  done >"$work/perf.rounds"
  for entry in "${floors[@]}"; do
    what=${entry%%|*}
    for column in 2 3 4; do
      awk -F '\t' -v what="$what" -v c="$column" '$1 == what && $c != "" { print $c }' \
        "$work/perf.rounds" | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "") }'
    done | paste -s -d '\t' | sed "s|^|$what\t|"
  done | awk -F '\t' '
    NR == 1 { base = $2 }
    { line = sprintf("  %-44s %7.3f ms  %5.2fx  %4.0f page faults", $1, $2, $2 / base, $3)
      if ($4 != "") line = line sprintf("  %12.0f instructions", $4)
      print line }'
fi

echo
if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
  echo "valgrind is not installed: the instruction counts of callgrind are left out"
else
  echo "Instructions per run (callgrind, loader and start-up included), beside the C program:"
  index=0
  for entry in "${floors[@]}"; do
    what=${entry%%|*}
    read -r -a command <<<"${entry#*|}"
    index=$((index + 1))
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$index" "${command[@]}" \
      >/dev/null 2>"$work/callgrind.log" ||
      { echo "callgrind failed on: ${command[*]}" >&2; cat "$work/callgrind.log" >&2; exit 1; }
    if [[ $what == "viravi --help" ]]; then cp "$work/callgrind.$index" "$work/callgrind.help"; fi
    printf '%s\t%s\n' "$what" "$(sed -n 's/^summary: *//p' "$work/callgrind.$index")"
  done | awk -F '\t' '
    NR == 1 { base = $2 }
    { printf "  %-44s %12d  %5.2fx\n", $1, $2, $2 / base }'
  callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.help" \
    >"$work/help.annotated" 2>/dev/null
  echo "  the functions viravi --help spends most instructions in (inclusive):"
  grep -E '^ *[0-9,]+ \([ 0-9.]+%\) ' "$work/help.annotated" | awk 'NR <= 14' | cut -c1-110 |
    sed 's/^/    /'
  locales=$(grep -cE 'std::locale::(locale|_Impl::_Impl|classic)|std::ios_base::Init::Init' \
    "$work/help.annotated" || true)
  printf '  std::locale or std::ios_base::Init constructed by viravi --help: %s\n' \
    "$([[ $locales -eq 0 ]] && echo "none (met)" || echo "$locales functions (MISSED)")"
fi

echo
# The symbols go to a file first: grep -q would end the pipe early, and
# nm's SIGPIPE would fail the pipeline.
if ! nm -C "$VIRAVI_BIN" >"$work/symbols" 2>/dev/null || [[ ! -s $work/symbols ]]; then
  echo "nm finds no symbols in $VIRAVI_BIN (stripped?): the iostreams check is left out"
elif grep -q 'std::ios_base::Init' "$work/symbols"; then
  echo "nm -C: std::ios_base::Init is in the binary: iostreams start up with every run (MISSED)"
else
  echo "nm -C: no std::ios_base::Init in the binary (met)"
fi
