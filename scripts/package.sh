#!/usr/bin/env bash
# Builds the Debian source package and, from it, the binary package
# dist/viravi_<version>_<arch>.deb (printed on standard output).
#
#   scripts/package.sh [--offline] [--arch ARCH | --source-only]
#
# --arch arm64 (or armhf, or any architecture Debian cross-builds for) builds
# the package of that architecture from the same source package, with
# Debian's cross compilers (dpkg-buildpackage -a); the build runs programs it
# has built (the manual-page writer, the program for its completion scripts)
# under qemu's user-mode emulation, which scripts/emulation.sh sets up.
# --source-only stops once the source package is in dist/.
#
# The curl source the HTTP engine is built from is fetched and verified first
# (http/curl/fetch-source.sh, into the download cache .cache/ or
# $VIRAVI_CACHE_DIR), and the source package carries it as a second upstream
# tarball beside viravi's own, as Debian packages carry a second upstream:
#
#   dist/viravi_<upstream>.orig.tar.xz        the files git tracks, as they are
#                                             in the working tree, without debian/
#   dist/viravi_<upstream>.orig-curl.tar.xz   Debian's curl source with Debian's
#                                             patches applied, unpacked as curl/
#   dist/viravi_<version>.debian.tar.xz, dist/viravi_<version>.dsc
#
# so the package build needs no network. It runs from a fresh unpack of that
# source package with dpkg-buildpackage, cut off from the network
# (unshare -n) where the machine allows it; --offline insists on that. The
# build dependencies are installed first (apt-get, as root or through sudo).
# The test suites do not run here; scripts/test.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--offline] [--arch ARCH | --source-only]" >&2
  exit 2
}
offline=try
host_arch=
source_only=no
while [ $# -gt 0 ]; do
  case $1 in
    --offline) offline=required ;;
    --arch)
      [ $# -ge 2 ] || usage
      host_arch=$2
      shift
      ;;
    --source-only) source_only=yes ;;
    *) usage ;;
  esac
  shift
done
if [ -n "$host_arch" ] && [ $source_only = yes ]; then usage; fi

. scripts/apt.sh

if ! command -v dpkg-checkbuilddeps >/dev/null || ! command -v git >/dev/null ||
  ! command -v xz >/dev/null; then
  apt_get update >&2
  apt_get install dpkg-dev git xz-utils >&2
fi
build_arch=$(dpkg --print-architecture)
arch=${host_arch:-$build_arch}
cross=()
if [ "$arch" != "$build_arch" ]; then
  scripts/emulation.sh >&2
  cross=(-a "$arch")
fi
if [ $source_only = no ] && ! dpkg-checkbuilddeps "${cross[@]}" 2>/dev/null; then
  apt_get update >&2
  apt_get build-dep "${cross[@]}" ./ >&2
fi

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
cmake_version=$(sed -n 's/^project(viravi VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
if [ "$upstream" != "$cmake_version" ]; then
  echo "package.sh: debian/changelog is at $version but CMakeLists.txt at $cmake_version;" \
    "add a changelog entry for $cmake_version (dch -v $cmake_version-1)" >&2
  exit 1
fi
deb=viravi_${version}_${arch}.deb

# The HTTP engine's source, chosen and verified as any build here does (a
# revision named in $VIRAVI_CURL_VERSION is taken exactly).
VIRAVI_CACHE_DIR=${VIRAVI_CACHE_DIR:-$PWD/.cache}
mkdir -p "$VIRAVI_CACHE_DIR"
VIRAVI_CACHE_DIR=$(cd "$VIRAVI_CACHE_DIR" && pwd)
export VIRAVI_CACHE_DIR
curl_version=$(http/curl/fetch-source.sh "$VIRAVI_CACHE_DIR")
curl_tree=$VIRAVI_CACHE_DIR/curl-$curl_version

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tarballs that depend on their contents alone: names sorted, owners and
# times fixed (the date of the newest changelog entry).
epoch=$(dpkg-parsechangelog -S Timestamp)
pack() { # pack TARBALL DIR NAME-IN-TARBALL [tar options]
  local tarball=$1 dir=$2 name=$3
  shift 3
  tar -C "$dir" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --transform="s,^\\.,$name," "$@" -cf - . | xz -6 -T1 >"$tarball"
}
orig=$work/viravi_$upstream.orig.tar.xz
orig_curl=$work/viravi_$upstream.orig-curl.tar.xz
copy=$work/copy
mkdir "$copy"
git ls-files -z -- . ':!debian' | tar --null --no-recursion -T - -cf - | tar -xf - -C "$copy"
pack "$orig" "$copy" "viravi-$upstream"
# dpkg-source's record of the applied patches and our stamp stay behind.
pack "$orig_curl" "$curl_tree" curl --exclude=./.pc --exclude=./.viravi-source
rm -rf "$copy"

source_dir=$work/viravi-$upstream
mkdir "$source_dir" "$source_dir/curl"
tar -xJf "$orig" -C "$source_dir" --strip-components=1
tar -xJf "$orig_curl" -C "$source_dir/curl" --strip-components=1
git ls-files -z -- debian | tar --null --no-recursion -T - -cf - | tar -xf - -C "$source_dir"
(cd "$work" && dpkg-source -b "viravi-$upstream") >"$work/source.log" 2>&1 || {
  cat "$work/source.log" >&2
  echo "package.sh: dpkg-source could not build the source package" >&2
  exit 1
}
rm -rf "$source_dir"
dsc=viravi_${version}.dsc
mkdir -p dist
# Into dist/: the source package, replacing one of another version; files of
# the same version are replaced in one step each, since a build for another
# architecture may be reading them (they are the same bytes).
publish() { # publish FILE...
  local file
  for file in dist/viravi_*.dsc dist/viravi_*.tar.xz; do
    case ${file#dist/} in
      "viravi_$upstream".orig*.tar.xz | "viravi_$version".*) ;;
      *) rm -f "$file" ;;
    esac
  done
  for file in "$@"; do
    cp "$file" "dist/.$(basename "$file").new"
    mv -f "dist/.$(basename "$file").new" "dist/$(basename "$file")"
  done
}
if [ $source_only = yes ]; then
  publish "$work/$dsc" "$work"/viravi_*.tar.xz
  echo "dist/$dsc"
  exit 0
fi

# The binary package is built from a fresh unpack of the source package.
build_dir=$work/build/viravi-$upstream
mkdir -p "$work/build"
(cd "$work/build" && dpkg-source -x "$work/$dsc" "viravi-$upstream") >>"$work/source.log" 2>&1 || {
  cat "$work/source.log" >&2
  echo "package.sh: dpkg-source could not unpack $dsc" >&2
  exit 1
}

# No network in the build: as root a network namespace of its own, with no
# interface but a loopback that is down; otherwise one in a user namespace.
cut_off=(unshare -n)
if [ "$(id -u)" -ne 0 ]; then cut_off=(unshare -r -n); fi
if ! "${cut_off[@]}" true 2>/dev/null; then
  if [ $offline = required ]; then
    echo "package.sh: cannot cut the build off the network here (${cut_off[*]} failed)" >&2
    exit 1
  fi
  echo "package.sh: ${cut_off[*]} is not allowed here; building with the network in reach" >&2
  cut_off=()
fi

# nocheck: the suites run in CI on their own; noddebs: no debug-symbol
# package next to the one we ship; two jobs: the machines have two cores.
log=dist/viravi_${version}_${arch}.build.log
echo "Building $deb from $dsc with curl $curl_version${cut_off:+, without network} (log: $log)" >&2
if ! (cd "$build_dir" &&
  DEB_BUILD_OPTIONS="nocheck noddebs parallel=2 ${DEB_BUILD_OPTIONS:-}" \
    "${cut_off[@]}" dpkg-buildpackage -b -us -uc "${cross[@]}") >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "package.sh: the package build failed; the whole log is in $log" >&2
  exit 1
fi

# The packages of other architectures stay beside this one: they come from
# the same source package.
publish "$work/build/$deb" "$work/$dsc" "$work"/viravi_*.tar.xz
echo "dist/$deb"
