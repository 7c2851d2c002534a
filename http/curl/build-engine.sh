#!/usr/bin/env bash
# Builds viravi's HTTP engine from the curl source that fetch-source.sh
# unpacked: two shared libraries of the same source and the same options,
# differing only in TLS.
#
#   http/curl/build-engine.sh SOURCE_DIR ENGINE_DIR
#
#   ENGINE_DIR/libviravi-curl-plain.so  HTTP, no TLS: plain http requests
#   ENGINE_DIR/libviravi-curl-tls.so    HTTP and HTTPS over OpenSSL, HTTP/2 by
#                                       nghttp2: everything that needs TLS
#
# The TLS one uses the system's OpenSSL and nghttp2, so their security updates
# arrive with the system's. Everything else curl can do (other protocols,
# LDAP, SSH, RTMP, Kerberos/GSS, IDN, PSL, brotli, zstd, cookies, HSTS,
# alt-svc, netrc, DoH, authentication schemes other than Basic, the curl tool,
# docs, tests) is left out, and so is zlib: viravi asks for gzip itself and
# decodes it itself (http/gzip_body.cpp, with the system's zlib), with
# libcurl's own decoding switched off, so libcurl would never call zlib and
# loading it would only cost each plain http request about half a
# millisecond (bench/bench_startup.sh). Each library carries its own
# file name, soname and symbol version, so the two never clash, even loaded
# side by side in one process.
#
# Our patches in patches/ are applied to a copy of the source first.
#
# Nothing is done when ENGINE_DIR/.viravi-engine exists and the engine still
# passes check-engine.sh: the caller names ENGINE_DIR after the version, this
# script's contents, the patches, the flags and the versions of the OpenSSL
# and nghttp2 found, so any change to one of them builds afresh. A new engine
# gets its stamp only once check-engine.sh has found in it what is promised
# here (curl leaves out what it cannot find): one that fails is never used,
# and the next build tries again. The compiler is the system's cc, with
# the flags in VIRAVI_ENGINE_CFLAGS and VIRAVI_ENGINE_LDFLAGS when set (the
# CMake build passes what dpkg-buildflags gives, so a package build's
# hardening settings reach the engine too), else with Debian's standard
# flags; never the calling build's own compiler settings, so the sanitizer
# and fuzz builds of viravi share one engine with the default build.
#
# For another machine, VIRAVI_ENGINE_TARGET names its GNU triplet
# (aarch64-linux-gnu, arm-linux-gnueabihf; the CMake build passes its
# compiler's target when it cross-compiles): the compiler is then Debian's
# cross compiler for it (<triplet>-gcc), OpenSSL and nghttp2 are the target's
# from the multiarch folders (libssl-dev:arm64 and the like), and Debian's
# standard flags, when none are given, are those of its architecture.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SOURCE_DIR ENGINE_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$1" && pwd)
mkdir -p "$(dirname "$2")"
engine_dir=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
stamp=$engine_dir/.viravi-engine
built() { [ -f "$stamp" ] && "$here/check-engine.sh" "$engine_dir" 2>/dev/null; }
if built; then exit 0; fi

exec 9>"$engine_dir.lock"
flock 9
if built; then exit 0; fi

target=${VIRAVI_ENGINE_TARGET:-}
compiler=cc
buildflags=(dpkg-buildflags)
cross=()
if [ -n "$target" ]; then
  if ! arch=$(dpkg-architecture -t "$target" -qDEB_HOST_ARCH 2>/dev/null); then
    echo "build-engine.sh: Debian knows no architecture for the target $target" >&2
    exit 1
  fi
  compiler=$target-gcc
  if ! command -v "$compiler" >/dev/null; then
    echo "build-engine.sh: no $compiler for the target $target" \
      "(crossbuild-essential-$arch; scripts/setup.sh emulation installs it)" >&2
    exit 1
  fi
  # CC names the compiler dpkg-architecture would otherwise find at odds
  # with the target.
  buildflags=(env "CC=$compiler" dpkg-architecture -a "$arch" -f -c dpkg-buildflags)
  # The processor as debhelper names it to CMake for a cross build.
  cpu=$(CC=$compiler dpkg-architecture -a "$arch" -qDEB_HOST_GNU_CPU)
  [ "$cpu" != arm ] || cpu=armv7l
  cross=(
    -DCMAKE_SYSTEM_NAME=Linux "-DCMAKE_SYSTEM_PROCESSOR=$cpu"
    "-DCMAKE_LIBRARY_ARCHITECTURE=$target" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
    "-DPKG_CONFIG_EXECUTABLE=/usr/bin/$target-pkg-config"
  )
fi
cflags=${VIRAVI_ENGINE_CFLAGS-$("${buildflags[@]}" --get CPPFLAGS) $("${buildflags[@]}" --get CFLAGS)}
ldflags=${VIRAVI_ENGINE_LDFLAGS-$("${buildflags[@]}" --get LDFLAGS)}
# The build's own folders leave no trace in the libraries (debugging
# information, and so the build ID of the stripped file): the same source
# builds the same bytes wherever it is built, as a package must.
cflags="$cflags -ffile-prefix-map=$engine_dir.work/="
# Functions bind inside each library: nothing another object exports can
# stand in for them.
ldflags="$ldflags -Wl,-O1 -Wl,--as-needed -Wl,-Bsymbolic-functions"
# The calling build's compiler settings must not leak in.
unset CC CFLAGS CPPFLAGS LDFLAGS CMAKE_GENERATOR CMAKE_BUILD_TYPE MAKEFLAGS

common=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=None
  "-DCMAKE_C_COMPILER=$compiler"
  ${cross[@]+"${cross[@]}"}
  "-DCMAKE_C_FLAGS=$cflags"
  "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
  -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF
  -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF -DENABLE_CURL_MANUAL=OFF
  -DCURL_ENABLE_EXPORT_TARGET=OFF -DPICKY_COMPILER=OFF
  -DCURL_LIBCURL_SOVERSION=OFF -DCURL_LIBCURL_VERSIONED_SYMBOLS=ON
  # HTTP alone among the protocols; proxies (HTTP, HTTPS, SOCKS) stay.
  -DHTTP_ONLY=ON
  -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON
  -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_MIME=ON
  -DCURL_DISABLE_FORM_API=ON -DCURL_DISABLE_WEBSOCKETS=ON
  -DCURL_DISABLE_HEADERS_API=ON -DCURL_DISABLE_GETOPTIONS=ON
  -DCURL_DISABLE_PROGRESS_METER=ON -DCURL_DISABLE_BINDLOCAL=ON
  -DCURL_DISABLE_LIBCURL_OPTION=ON
  # Basic is the only authentication viravi (and a proxy address) uses.
  -DCURL_DISABLE_DIGEST_AUTH=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_NEGOTIATE_AUTH=ON
  -DCURL_DISABLE_KERBEROS_AUTH=ON -DCURL_DISABLE_BEARER_AUTH=ON -DCURL_DISABLE_AWS=ON
  -DCURL_DISABLE_SHA512_256=ON -DCURL_DISABLE_SRP=ON
  -DCURL_USE_GSSAPI=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF
  -DCURL_USE_LIBSSH=OFF -DUSE_LIBRTMP=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF
  -DCURL_ZLIB=OFF -DENABLE_UNIX_SOCKETS=OFF -DENABLE_IPV6=ON
  -DENABLE_THREADED_RESOLVER=ON -DUSE_HTTPSRR=OFF -DUSE_ECH=OFF
)
variant_options() {
  case $1 in
    plain)
      echo -DCURL_ENABLE_SSL=OFF -DUSE_NGHTTP2=OFF ;;
    tls)
      # The trust store where Debian's own libcurl looks (curl-config --ca).
      echo -DCURL_ENABLE_SSL=ON -DCURL_USE_OPENSSL=ON -DUSE_NGHTTP2=ON \
        -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs ;;
  esac
}

work=$engine_dir.work
rm -rf "$work" "$engine_dir" "$engine_dir.partial"
mkdir -p "$work" "$engine_dir.partial"
# Our own patches (patches/*.patch, in name order; each says why it is
# there) go onto a copy: the unpacked source is shared by every engine
# build and stays as Debian ships it.
source_copy=$work/source
cp -a "$source_dir" "$source_copy"
for patch_file in "$here"/patches/*.patch; do
  [ -e "$patch_file" ] || continue
  echo "build-engine.sh: applying $(basename "$patch_file")" >&2
  if ! patch -p1 --batch --forward --silent -d "$source_copy" <"$patch_file" >&2; then
    echo "build-engine.sh: $(basename "$patch_file") does not apply to $source_dir" >&2
    exit 1
  fi
done
source_dir=$source_copy
# One build tree for both: the TLS build reconfigures the tree of the plain
# one, so curl's few hundred feature checks run once, not twice.
build=$work/build
for variant in plain tls; do
  name=viravi-curl-$variant
  prefix=$(tr '[:lower:]' '[:upper:]' <<<"VIRAVI_$variant")_
  echo "build-engine.sh: building lib$name.so" >&2
  # shellcheck disable=SC2046
  if ! cmake -S "$source_dir" -B "$build" "${common[@]}" $(variant_options "$variant") \
    "-DLIBCURL_OUTPUT_NAME=lib$name" \
    "-DCURL_LIBCURL_VERSIONED_SYMBOLS_PREFIX=$prefix" >"$work/$variant.log" 2>&1 ||
    ! cmake --build "$build" -j 2 --target libcurl_shared >>"$work/$variant.log" 2>&1; then
    tail -n 60 "$work/$variant.log" >&2
    echo "build-engine.sh: building lib$name.so failed; the whole log: $work/$variant.log" >&2
    exit 1
  fi
  cp "$build/lib/curl_config.h" "$engine_dir.partial/curl_config-$variant.h"
  cp "$build/lib/lib$name.so" "$engine_dir.partial/"
done
if ! "$here/check-engine.sh" "$engine_dir.partial"; then
  echo "build-engine.sh: the engine built lacks what it must have (above); its build" \
    "logs: $work/plain.log, $work/tls.log" >&2
  exit 1
fi
mv "$engine_dir.partial" "$engine_dir"
rm -rf "$work"
echo "curl from $1 with viravi's patches, built by build-engine.sh" >"$stamp"
