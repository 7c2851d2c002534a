#!/usr/bin/env bash
# Fetches the curl source package named in source.conf from Debian's archive
# and unpacks it with Debian's patches applied:
#
#   http/curl/fetch-source.sh CACHE_DIR
#
# leaves the source tree in CACHE_DIR/curl-<version>/ (with a stamp file
# .viravi-source in it) and the downloaded files in CACHE_DIR/downloads/.
# Runs nothing and fetches nothing when that tree is already there.
#
# The download is verified the way apt verifies any package: the archive's
# InRelease must carry a good signature from Debian's archive keyring, the
# Sources index must match the hashes InRelease lists, and the .dsc, .orig and
# .debian files must match the hashes of that index. apt runs with a private
# sources list, state and cache under CACHE_DIR/apt/, so the machine's own apt
# configuration (its sources lists, package lists and caches) is neither read
# for sources nor changed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 CACHE_DIR" >&2
  exit 2
fi
mkdir -p "$1"
cache=$(cd "$1" && pwd)

# shellcheck source=source.conf
. "$here/source.conf"
upstream=${version%-*}
upstream=${upstream#*:}
tree=$cache/$package-$version
stamp=$tree/.viravi-source
if [ -f "$stamp" ]; then exit 0; fi

fail() {
  echo "fetch-source.sh: $*" >&2
  exit 1
}
for tool in apt-get dpkg-source flock gpgv; do
  command -v "$tool" >/dev/null || fail "needs $tool (scripts/setup.sh installs it)"
done
[ -r "$keyring" ] || fail "no keyring $keyring (package debian-archive-keyring)"

# Two builds may want the source at the same time; one fetches, the other waits.
exec 9>"$cache/.lock"
flock 9
if [ -f "$stamp" ]; then exit 0; fi

apt_dir=$cache/apt
mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/etc/preferences.d" \
  "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/state/status"
{
  for suite in $suites; do
    echo "deb-src [signed-by=$keyring] $archive $suite main"
  done
  for suite in $security_suites; do
    echo "deb-src [signed-by=$keyring] $security_archive $suite main"
  done
} >"$apt_dir/etc/sources.list"

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$apt_dir/etc/preferences"
  -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::State::status=$apt_dir/state/status"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Acquire::Languages=none"
  -q
)
# As root, apt hands downloads to the user _apt, who may not write here.
if [ "$(id -u)" -eq 0 ]; then apt_options+=(-o "APT::Sandbox::User=root"); fi

log=$cache/fetch.log
: >"$log"
echo "fetch-source.sh: fetching $package $version from Debian's archive" >&2
# --error-on=any: a suite that cannot be fetched or verified stops the build.
if ! apt-get "${apt_options[@]}" update --error-on=any >>"$log" 2>&1; then
  cat "$log" >&2
  fail "could not read a verified source index from $archive ($suites) and" \
    "$security_archive ($security_suites); the lines above say why"
fi

downloads=$cache/downloads
mkdir -p "$downloads"
if ! (cd "$downloads" &&
  apt-get "${apt_options[@]}" source --download-only "$package=$version") >>"$log" 2>&1; then
  cat "$log" >&2
  offered=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u | paste -sd ' ' -)
  if grep -qxF -- "$version" <<<"${offered// /$'\n'}"; then
    fail "could not download $package $version: the archive lists it but serves" \
      "not all of its files (the lines above say which). Pin another version the" \
      "archive lists ($offered) in http/curl/source.conf, or try again later."
  fi
  fail "could not download $package $version: the archive no longer lists it" \
    "(Debian keeps only current revisions). It lists: ${offered:-nothing}. Name one" \
    "of those in http/curl/source.conf."
fi

dsc=$downloads/${package}_${version#*:}.dsc
[ -f "$dsc" ] || fail "apt reported success but $dsc is missing"
scratch=$cache/.unpack-$$
rm -rf "$scratch"
# dpkg-source checks the files against the .dsc once more; the .dsc itself was
# verified by apt, so the missing Debian developer keyring is no concern.
if ! dpkg-source --no-copy -x "$dsc" "$scratch" >>"$log" 2>&1; then
  cat "$log" >&2
  rm -rf "$scratch"
  fail "dpkg-source could not unpack $dsc"
fi
rm -rf "$tree"
mv "$scratch" "$tree"
echo "$package $version, unpacked from $(basename "$dsc") (upstream $upstream)" >"$stamp"
echo "fetch-source.sh: $package $version is in $tree" >&2
