#!/usr/bin/env bash
# Checks check-engine.sh against the engine just built and against copies
# of it made wrong on purpose, one fault each: each must fail with the line
# that names the fault.
#
#   http/curl/check-engine-test.sh ENGINE_DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
engine=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
copies=0

"$here/check-engine.sh" "$engine" || {
  echo "check-engine-test.sh: the engine built in $engine fails the check" >&2
  exit 1
}

# wrong NAME EXPECTED COMMAND...: COMMAND spoils a copy of the engine in $copy;
# the check must then fail and say EXPECTED.
wrong() {
  local name=$1 expected=$2
  shift 2
  copies=$((copies + 1))
  copy=$scratch/$copies
  cp -R "$engine" "$copy"
  "$@"
  local said status=0
  said=$("$here/check-engine.sh" "$copy" 2>&1) || status=$?
  if [ $status -ne 1 ] || ! grep -qF -- "$expected" <<<"$said"; then
    echo "check-engine-test.sh: $name: wanted exit 1 and \"$expected\", got exit $status:" >&2
    echo "$said" >&2
    failures=$((failures + 1))
  fi
}
plain_as_tls() {
  cp "$copy/libviravi-curl-plain.so" "$copy/libviravi-curl-tls.so"
  cp "$copy/curl_config-plain.h" "$copy/curl_config-tls.h"
}
tls_as_plain() {
  cp "$copy/libviravi-curl-tls.so" "$copy/libviravi-curl-plain.so"
  cp "$copy/curl_config-tls.h" "$copy/curl_config-plain.h"
}
without_nghttp2() { sed -i '/^#define USE_NGHTTP2/d' "$copy/curl_config-tls.h"; }
with_ftp() { sed -i '/^#define CURL_DISABLE_FTP /d' "$copy/curl_config-plain.h"; }
with_zlib() { echo '#define HAVE_LIBZ 1' >>"$copy/curl_config-tls.h"; }
missing() { rm "$copy/libviravi-curl-plain.so"; }

wrong "TLS build without TLS" "libviravi-curl-tls.so: built without TLS" plain_as_tls
wrong "TLS build without its libraries" "libviravi-curl-tls.so: does not need the system's libnghttp2.so" plain_as_tls
wrong "plain build with TLS" "libviravi-curl-plain.so: built with TLS (OpenSSL)" tls_as_plain
wrong "plain build with OpenSSL linked" "libviravi-curl-plain.so: needs libssl.so" tls_as_plain
wrong "TLS build without HTTP/2" "libviravi-curl-tls.so: built without HTTP/2" without_nghttp2
wrong "a protocol besides HTTP" "libviravi-curl-plain.so: built with FTP, not HTTP alone" with_ftp
wrong "zlib" "libviravi-curl-tls.so: built with zlib" with_zlib
wrong "a library missing" "libviravi-curl-plain.so: missing from" missing

if [ $failures -ne 0 ]; then exit 1; fi
echo "check-engine-test.sh: the engine passes, and each of 8 faults planted in a copy fails the check"
