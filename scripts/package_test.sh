#!/usr/bin/env bash
# Builds the Debian package (without network), checks it with lintian and hardening-check,
# installs it for real with apt-get and tests it from the installed files
# only (tests/package/test_installed.py), purges it and checks that nothing
# of it is left. The machine ends with viravi not installed, whatever fails.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/apt.sh
installed() {
  dpkg-query -W -f='${db:Status-Status}' viravi 2>/dev/null | grep -qv '^not-installed$'
}
purge() {
  if installed; then apt_get purge viravi >/dev/null; fi
}

scripts/setup.sh package

# Built without network: the source package carries all the build needs.
deb=$(scripts/package.sh --offline)
echo "== $deb: $(stat -c %s "$deb") bytes"

echo "== lintian"
lintian --fail-on error --display-info "$deb"

echo "== hardening-check"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"; purge' EXIT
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
if [ "$(dpkg --print-architecture)" != arm64 ] && [[ $options == *--nobranchprotection* ]]; then
  skipped+=(--nobranchprotection)
fi
hardening-check --nofortify "${skipped[@]}" "$unpacked/usr/bin/viravi"
# The HTTP engine's C code has fortified calls, so only CET is left out there.
engine=("$unpacked"/usr/lib/*/viravi/libviravi-curl-{plain,tls}.so)
hardening-check "${skipped[@]}" "${engine[@]}"
compile_line=$(grep -m1 -- '-c .*/cmd/viravi/main.cpp' dist/viravi_*.build.log)
engine_line=$(grep -m1 -o -- '"VIRAVI_ENGINE_CFLAGS=[^"]*"' dist/viravi_*.build.log)
for flag in -D_FORTIFY_SOURCE=3 -fstack-protector-strong -fstack-clash-protection \
            -fcf-protection; do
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

echo "== install"
purge
# Minimal Debian images tell dpkg to leave out manual pages and documents
# (path-exclude in /etc/dpkg/dpkg.cfg.d/). A user there gets no pages; this
# test lets ours in, so it still shows that they are in the package and work.
include=()
if grep -hsE '^path-exclude=?\s*/usr/share/(man|doc)' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg leaves out manual pages or documents on this machine (above); letting ours in" >&2
  include=(-o "DPkg::Options::=--path-include=/usr/share/man/man1/viravi*"
           -o "DPkg::Options::=--path-include=/usr/share/doc/viravi/*")
fi
apt_get "${include[@]}" install "./$deb"
mapfile -t files < <(dpkg -L viravi)
echo "${#files[@]} paths: $(printf '%s\n' "${files[@]}" | grep -c '^/usr/share/man/man1/') pages"
for library in libviravi-curl-plain.so libviravi-curl-tls.so; do
  if ! printf '%s\n' "${files[@]}" | grep -qx "/usr/lib/.*/viravi/$library"; then
    echo "package_test.sh: dpkg -L viravi lists no $library in the private library folder" >&2
    exit 1
  fi
done
printf '%s\n' "${files[@]}" | grep '/viravi/libviravi-curl-'

echo "== the installed package in use"
(cd tests/package && python3 -m unittest -v test_installed)

echo "== purge"
apt_get purge viravi >/dev/null
left=()
for path in "${files[@]}"; do
  [ "$path" = "/." ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A directory that other packages share stays; anything else is ours.
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done
if [ ${#left[@]} -gt 0 ]; then
  printf 'package_test.sh: left behind after purge: %s\n' "${left[@]}" >&2
  exit 1
fi
echo "nothing of viravi left"
