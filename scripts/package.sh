#!/usr/bin/env bash
# Builds the Debian package dist/viravi_<version>_<arch>.deb with
# dpkg-buildpackage and debian/, from a clean copy of the tree: the files git
# tracks, as they are in the working tree, without build directories. Installs
# the package's build dependencies first (apt-get, as root or through sudo).
# The test suites do not run here; scripts/test.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/apt.sh

if ! command -v dpkg-checkbuilddeps >/dev/null || ! command -v git >/dev/null; then
  apt_get update >&2
  apt_get install dpkg-dev git >&2
fi
if ! dpkg-checkbuilddeps 2>/dev/null; then
  apt_get update >&2
  apt_get build-dep ./ >&2
fi

version=$(dpkg-parsechangelog -S Version)
cmake_version=$(sed -n 's/^project(viravi VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$cmake_version" ]; then
  echo "package.sh: debian/changelog is at $version but CMakeLists.txt at $cmake_version;" \
       "add a changelog entry for $cmake_version (dch -v $cmake_version)" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=viravi_${version}_${arch}.deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir=$work/viravi-$version
mkdir "$source_dir"
git ls-files -z | tar --null --no-recursion -T - -cf - | tar -xf - -C "$source_dir"

# The package build fetches curl's source and builds the HTTP engine in the
# repository's download cache (or $VIRAVI_CACHE_DIR), as any other build here
# does, so it reuses what is there; on a machine without one it fetches then.
VIRAVI_CACHE_DIR=${VIRAVI_CACHE_DIR:-$PWD/.cache}
mkdir -p "$VIRAVI_CACHE_DIR"
VIRAVI_CACHE_DIR=$(cd "$VIRAVI_CACHE_DIR" && pwd)
export VIRAVI_CACHE_DIR

# nocheck: the suites run in CI on their own; noddebs: no debug-symbol
# package next to the one we ship; two jobs: the machines have two cores.
mkdir -p dist
log=dist/viravi_${version}_${arch}.build.log
echo "Building $deb (log: $log)" >&2
if ! (cd "$source_dir" &&
      DEB_BUILD_OPTIONS="nocheck noddebs parallel=2 ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc) >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "package.sh: the package build failed; the whole log is in $log" >&2
  exit 1
fi

rm -f dist/viravi_*.deb
cp "$work/$deb" dist/
echo "dist/$deb"
