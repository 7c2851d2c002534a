#!/usr/bin/env bash
# Checks that an engine folder holds what build-engine.sh promises: curl's
# own build takes options such as USE_NGHTTP2=ON as wishes and quietly leaves
# a feature out when its library is missing, so what was built is read back
# from each library's curl_config.h and from the libraries it needs.
#
#   http/curl/check-engine.sh ENGINE_DIR
#
#   both   HTTP alone among the protocols, no zlib
#   plain  neither TLS nor HTTP/2, and none of their libraries
#   tls    TLS by OpenSSL and HTTP/2 by nghttp2, linked to the system's
#
# Prints one line for each thing wrong and exits 1, or says nothing.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 ENGINE_DIR" >&2
  exit 2
fi
dir=$1
problems=0
wrong() {
  echo "check-engine.sh: $*" >&2
  problems=$((problems + 1))
}

# Every protocol HTTP_ONLY turns off; HTTP itself must stay.
other_protocols=(DICT FILE FTP GOPHER IMAP LDAP MQTT POP3 RTSP SMB SMTP TELNET TFTP)
# Libraries no build may need: they are all left out on purpose.
never_needed=(libz libbrotlidec libzstd libidn2 libpsl libssh libssh2 librtmp libldap
  libgssapi_krb5 libgnutls libmbedtls libwolfssl)
tls_needed=(libssl libcrypto libnghttp2)

for variant in plain tls; do
  library=libviravi-curl-$variant.so
  config=$dir/curl_config-$variant.h
  if [ ! -f "$dir/$library" ] || [ ! -f "$config" ]; then
    wrong "$library: missing from $dir (or its curl_config-$variant.h)"
    continue
  fi
  defined() { grep -Eq "^#define $1( |$)" "$config"; }
  if ! needed=$(readelf -d "$dir/$library" 2>/dev/null |
    sed -n 's/.*(NEEDED).*\[\(.*\)\.so[.0-9]*\]$/\1/p'); then
    wrong "$library: not a shared library readelf can read"
    continue
  fi
  needs() { grep -qx "$1" <<<"$needed"; }
  defined CURL_DISABLE_HTTP && wrong "$library: built without HTTP"
  for protocol in "${other_protocols[@]}"; do
    defined "CURL_DISABLE_$protocol" || wrong "$library: built with $protocol, not HTTP alone"
  done
  defined HAVE_LIBZ && wrong "$library: built with zlib"
  for lib in "${never_needed[@]}"; do
    needs "$lib" && wrong "$library: needs $lib.so"
  done
  case $variant in
    plain)
      defined USE_OPENSSL && wrong "$library: built with TLS (OpenSSL)"
      defined USE_NGHTTP2 && wrong "$library: built with HTTP/2 (nghttp2)"
      for lib in "${tls_needed[@]}"; do
        needs "$lib" && wrong "$library: needs $lib.so"
      done
      ;;
    tls)
      defined USE_OPENSSL ||
        wrong "$library: built without TLS (OpenSSL; install libssl-dev for its architecture)"
      defined USE_NGHTTP2 ||
        wrong "$library: built without HTTP/2 (nghttp2; install libnghttp2-dev for its architecture)"
      for lib in "${tls_needed[@]}"; do
        needs "$lib" || wrong "$library: does not need the system's $lib.so"
      done
      ;;
  esac
done
if [ $problems -ne 0 ]; then
  echo "check-engine.sh: the engine in $dir is not what build-engine.sh promises" >&2
  exit 1
fi
