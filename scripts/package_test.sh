#!/usr/bin/env bash
# Builds the Debian package (without network), checks it with lintian and
# hardening-check, then installs it for real with apt-get, tests it from the
# installed files only, purges it and checks that nothing of it is left
# (scripts/package_install_test.sh). The machine ends with viravi not
# installed, whatever fails.
#
#   scripts/package_test.sh                # this machine's architecture, installed here
#   scripts/package_test.sh --arch arm64   # cross-built (scripts/package.sh --arch), and
#                                          # installed in a fresh minimal root of that
#                                          # architecture, run under emulation
#                                          # (scripts/test-in-debian.sh --arch)
set -euo pipefail
cd "$(dirname "$0")/.."

build_arch=$(dpkg --print-architecture)
arch=$build_arch
case "${1:-}:$#" in
  --arch:2) arch=$2 ;;
  :0) ;;
  *)
    echo "usage: $0 [--arch ARCH]" >&2
    exit 2
    ;;
esac

scripts/setup.sh package

# Built without network: the source package carries all the build needs.
deb=$(scripts/package.sh --offline --arch "$arch")
echo "== $deb: $(stat -c %s "$deb") bytes"

echo "== lintian"
lintian --fail-on error --display-info "$deb"

echo "== hardening-check"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
# PIE, stack protector, full RELRO and immediate binding are checked in the
# binary. Fortify is checked in the compile lines instead: the flag is on, but
# hardening-check only counts calls where the compiler knew a buffer's size,
# and this C++ code has none. Likewise -fcf-protection is on, but bookworm's
# C start files carry no CET note, so no binary linked here gets one.
#
# Newer hardening-check (Debian 13's) also looks for AArch64's branch
# protection (BTI and PAC), which no other architecture has: it is left out
# elsewhere.
skipped=(--nocfprotection)
options=$(hardening-check --help 2>&1 || true)
if [ "$arch" != arm64 ] && [[ $options == *--nobranchprotection* ]]; then
  skipped+=(--nobranchprotection)
fi
hardening-check --nofortify "${skipped[@]}" "$unpacked/usr/bin/viravi"
# The HTTP engine's C code has fortified calls, so only CET is left out there.
engine=("$unpacked"/usr/lib/*/viravi/libviravi-curl-{plain,tls}.so)
hardening-check "${skipped[@]}" "${engine[@]}"
# The log of this build: dist/ may hold those of other architectures too.
build_log=${deb%.deb}.build.log
compile_line=$(grep -m1 -- '-c .*/cmd/viravi/main.cpp' "$build_log")
engine_line=$(grep -m1 -o -- '"VIRAVI_ENGINE_CFLAGS=[^"]*"' "$build_log")
# debian/rules asks for each architecture's own control-flow protection.
flags=(-D_FORTIFY_SOURCE=3 -fstack-protector-strong -fstack-clash-protection)
case $arch in
  amd64 | i386) flags+=(-fcf-protection) ;;
  arm64) flags+=(-mbranch-protection=standard) ;;
esac
for flag in "${flags[@]}"; do
  for line in "main.cpp:$compile_line" "the engine:${engine_line//\"/}"; do
    if [[ " $line " != *" $flag "* ]]; then
      echo "package_test.sh: $flag missing from the compile flags of ${line%%:*}" >&2
      exit 1
    fi
  done
done

echo "== control fields"
dpkg-deb -f "$deb" Depends Built-Using
# The curl the engine was built from is the one the source package carries.
# The changelog is read whole first: dpkg-parsechangelog (Debian 13's) stops
# reading after the entry it needs, and tar, still writing, would then die
# of SIGPIPE.
curl_changelog=$(tar -xJOf dist/viravi_*.orig-curl.tar.xz --wildcards '*/debian/changelog')
curl_version=$(dpkg-parsechangelog -l - -S Version <<<"$curl_changelog")
if [ "$(dpkg-deb -f "$deb" Built-Using)" != "curl (= $curl_version)" ]; then
  echo "package_test.sh: Built-Using does not name curl $curl_version, the source package's" >&2
  exit 1
fi

if [ "$arch" = "$build_arch" ]; then
  scripts/package_install_test.sh "$deb"
else
  # Not installable here: a fresh root of its own architecture takes it.
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  scripts/test-in-debian.sh --arch "$arch" --deb "$deb" "$suite" installed
fi
