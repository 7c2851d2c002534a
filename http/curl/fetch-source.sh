#!/usr/bin/env bash
# Chooses, fetches and unpacks the curl source the HTTP engine is built from:
# Debian's source package of the release named in source.conf, with Debian's
# patches applied.
#
#   http/curl/fetch-source.sh [--version VERSION] CACHE_DIR
#
#   http/curl/fetch-source.sh --print-sources    # where it would look
#
# Prints the Debian version it took on standard output, and on standard error
# which one and why. Leaves the source tree in CACHE_DIR/curl-<version>/ (with
# a stamp file .viravi-source in it) and the downloaded files in
# CACHE_DIR/downloads/.
#
# The version taken:
#   - VERSION, or else $VIRAVI_CURL_VERSION, when given: exactly that one.
#     Nothing is fetched when its tree is in the cache already.
#   - Otherwise the newest Debian revision of source.conf's release, at or
#     above its lowest_revision, that the archive lists and whose files
#     download; a listed revision that does not download gives way to the
#     next older one. When the archive cannot be read, the newest such tree
#     already in the cache (each was verified when it was fetched). A choice
#     is kept for an hour, so builds configured one after the other ask the
#     archive once.
# When the archive has none of them, the script stops and names the versions
# the archive has.
#
# The archive's addresses are those of the machine's own Debian sources in
# its apt configuration (Dir::Etc::SourceList and Dir::Etc::SourceParts, in
# the one-line and the deb822 format), so a mirror, a proxy or a local cache
# that apt uses serves this too; the suites are source.conf's. A machine that
# lists no security archive gets the one beside a .../debian archive
# (.../debian-security), as Debian lays them out.
#
# The download is verified the way apt verifies any package: the InRelease
# files must carry a good signature from Debian's archive keyring, the Sources
# indexes must match the hashes InRelease lists, and the .dsc, .orig and
# .debian files must match the hashes of that index. apt runs with a private
# sources list, state and cache under CACHE_DIR/apt/, so the machine's own
# package lists and caches are neither used nor changed; its other settings
# (proxies, time-outs) apply as to any apt run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage() {
  echo "usage: $0 [--version VERSION] CACHE_DIR | --print-sources" >&2
  exit 2
}
pin=${VIRAVI_CURL_VERSION:-}
print_sources=no
if [ $# -ge 2 ] && [ "$1" = --version ]; then
  pin=$2
  shift 2
fi
if [ $# -eq 1 ] && [ "$1" = --print-sources ]; then
  print_sources=yes
elif [ $# -eq 1 ]; then
  mkdir -p "$1"
  cache=$(cd "$1" && pwd)
else
  usage
fi

# shellcheck source=source.conf
. "$here/source.conf"
lowest=$release-$lowest_revision

say() { echo "fetch-source.sh: $*" >&2; }
fail() {
  say "$@"
  exit 1
}

upstream_of() {
  local version=${1#*:}
  echo "${version%-*}"
}
tree_of() { echo "$cache/$package-$1"; }
# A tree is complete once its stamp names its version; the stamp is written
# last. (Stamps written before the version was chosen here say
# "curl VERSION, unpacked from ...".)
have_tree() {
  grep -qsxF -e "version=$1" -e "$package $1, unpacked from ${package}_${1#*:}.dsc (upstream $(upstream_of "$1"))" \
    "$(tree_of "$1")/.viravi-source"
}
# Versions on standard input, one a line, newest first.
newest_first() {
  local sorted=() version i
  while read -r version; do
    [ -n "$version" ] || continue
    i=${#sorted[@]}
    sorted+=("$version")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[i - 1]}" lt "$version"; do
      sorted[i]=${sorted[i - 1]}
      i=$((i - 1))
    done
    sorted[i]=$version
  done
  if [ ${#sorted[@]} -gt 0 ]; then printf '%s\n' "${sorted[@]}"; fi
}
# Of the versions on standard input, those of source.conf's release at or
# above its lowest revision, newest first.
acceptable() {
  local version
  while read -r version; do
    [ "$(upstream_of "$version")" = "$release" ] || continue
    dpkg --compare-versions "$version" ge "$lowest" || continue
    echo "$version"
  done | newest_first
}
took() {
  say "building the HTTP engine from $package $1 ($2)"
  echo "$1"
  exit 0
}

# The deb-src lines of apt's private sources list: source.conf's suites at
# the machine's Debian archives.
source_lines() {
  local sources archives securities uri suite
  sources=$("$here/debian-archives.sh") || exit 1
  archives=$(sed -n 's/^archive //p' <<<"$sources")
  securities=$(sed -n 's/^security //p' <<<"$sources")
  for uri in $archives; do
    for suite in $suites; do
      echo "deb-src [signed-by=$keyring] $uri $suite main"
    done
  done
  for uri in $securities; do
    for suite in $security_suites; do
      echo "deb-src [signed-by=$keyring] $uri $suite main"
    done
  done
}
if [ "$print_sources" = yes ]; then
  source_lines
  exit 0
fi

if [ -n "$pin" ] && have_tree "$pin"; then
  took "$pin" "the version asked for, already in $cache"
fi

# The last choice is kept for an hour: builds configured one after the other
# ask the archive once, as apt keeps its lists between runs.
choice=$cache/$package-$lowest.chosen
recent_choice() {
  local version
  [ -z "$pin" ] || return 1
  [ -n "$(find "$choice" -mmin -60 2>/dev/null)" ] || return 1
  version=$(cat "$choice")
  have_tree "$version" || return 1
  took "$version" "chosen from the archive's indexes less than an hour ago"
}
recent_choice || true

for tool in apt-get apt-config dpkg dpkg-source flock gpgv; do
  command -v "$tool" >/dev/null || fail "needs $tool (scripts/setup.sh installs it)"
done
[ -r "$keyring" ] || fail "no keyring $keyring (package debian-archive-keyring)"

# Two builds may want the source at the same time; one fetches, the other waits.
exec 9>"$cache/.lock"
flock 9
if [ -n "$pin" ] && have_tree "$pin"; then
  took "$pin" "the version asked for, already in $cache"
fi
recent_choice || true

apt_dir=$cache/apt
mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/etc/preferences.d" \
  "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/state/status"
source_lines >"$apt_dir/etc/sources.list"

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
where="the archive ($(sed 's/^deb-src \[[^]]*\] //' "$apt_dir/etc/sources.list" | paste -sd, - | sed 's/,/, /g'))"
# --error-on=any: a suite that cannot be fetched or verified counts as a
# failure, not as an index quietly left out.
if ! apt-get "${apt_options[@]}" update --error-on=any >>"$log" 2>&1; then
  if [ -z "$pin" ]; then
    cached=$(for stamp in "$cache/$package-"*/.viravi-source; do
      sed -n 's/^version=//p' "$stamp" 2>/dev/null
    done | acceptable | head -n 1)
    if [ -n "$cached" ]; then
      tail -n 5 "$log" >&2
      took "$cached" "could not read a verified index from $where, for the reason" \
        "above; the newest acceptable source already in $cache, verified when it was fetched"
    fi
  fi
  cat "$log" >&2
  fail "could not read a verified source index from $where; the lines above say why"
fi

offered=$(apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null |
  sed -n 's/^Version: //p' | newest_first | uniq)
if [ -n "$pin" ]; then
  candidates=$pin
else
  candidates=$(acceptable <<<"$offered")
  if [ -z "$candidates" ]; then
    fail "the archive has no $package $release at or above $lowest; it lists:" \
      "$(echo ${offered:-nothing}). Name one of those releases in" \
      "http/curl/source.conf (release= and lowest_revision=)."
  fi
fi

downloads=$cache/downloads
mkdir -p "$downloads"
skipped=()
for version in $candidates; do
  if ! have_tree "$version"; then
    if ! (cd "$downloads" &&
      apt-get "${apt_options[@]}" source --download-only "$package=$version") >>"$log" 2>&1; then
      if [ -z "$pin" ]; then
        skipped+=("$version")
        say "$package $version is listed but did not download (see $log); trying an older one"
        continue
      fi
      cat "$log" >&2
      if grep -qxF -- "$pin" <<<"$offered"; then
        fail "could not download $package $pin: the archive lists it but serves not all" \
          "of its files (the lines above say which). Ask for another version it lists" \
          "($(echo $offered)), or try again later."
      fi
      fail "could not download $package $pin: the archive does not list it (Debian keeps" \
        "only current revisions). It lists: $(echo ${offered:-nothing})."
    fi
    dsc=$downloads/${package}_${version#*:}.dsc
    [ -f "$dsc" ] || fail "apt reported success but $dsc is missing"
    scratch=$cache/.unpack-$$
    rm -rf "$scratch"
    # dpkg-source checks the files against the .dsc once more; the .dsc itself
    # was verified by apt, so the missing Debian developer keyring is no concern.
    if ! dpkg-source --no-copy -x "$dsc" "$scratch" >>"$log" 2>&1; then
      cat "$log" >&2
      rm -rf "$scratch"
      fail "dpkg-source could not unpack $dsc"
    fi
    printf 'package=%s\nversion=%s\n' "$package" "$version" >"$scratch/.viravi-source"
    tree=$(tree_of "$version")
    rm -rf "$tree"
    mv "$scratch" "$tree"
    say "$package $version is in $tree"
  fi
  if [ -n "$pin" ]; then
    took "$version" "the version asked for"
  fi
  why="the newest revision of $release the archive serves"
  if [ ${#skipped[@]} -gt 0 ]; then
    why="$why whose files download; ${skipped[*]} did not"
  fi
  if ! grep -qxF -- "$lowest" <<<"$offered"; then
    why="$why; source.conf's lowest, $lowest, is no longer served"
  elif [ "$version" != "$lowest" ]; then
    why="$why; source.conf accepts $lowest and later"
  fi
  echo "$version" >"$choice"
  took "$version" "$why"
done
cat "$log" >&2
fail "none of the acceptable versions the archive lists downloaded: $(echo $candidates)"
