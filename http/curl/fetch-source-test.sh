#!/usr/bin/env bash
# Checks how the HTTP engine's source is found and chosen:
#
#   http/curl/fetch-source-test.sh [CACHE_DIR]
#
# - debian-archives.sh reads the machine's Debian archives from apt sources
#   of both formats (made-up ones, through APT_CONFIG), leaving out other
#   vendors, other components and disabled entries;
# - against the real archive, with copies of source.conf: a lowest revision
#   that is no longer served gives the newest served revision of the same
#   release, saying so; an unknown release and a version asked for that the
#   archive does not list stop with status 1, naming the versions it has.
#
# The archive runs use scratch caches seeded with CACHE_DIR's package lists
# and downloads (default: .cache/, or $VIRAVI_CACHE_DIR), so they fetch
# little; CACHE_DIR itself is only read. Prints "N passed, N failed".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seed=${1:-${VIRAVI_CACHE_DIR:-$here/../../.cache}}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
check() { # check NAME CONDITION-STATUS DETAILS
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok   $1"
  else
    failed=$((failed + 1))
    echo "FAIL $1"
    printf '%s\n' "$3" | sed 's/^/     /'
  fi
}

# --- The machine's archives, from made-up apt configurations ---
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release | tr -d '"')
# archives CASE: debian-archives.sh's output, then its messages, for the
# sources list and parts laid out in $scratch/CASE.
archives() {
  local dir=$scratch/$1
  mkdir -p "$dir/parts"
  printf 'Dir::Etc::SourceList "%s/sources.list";\nDir::Etc::SourceParts "%s/parts/";\n' \
    "$dir" "$dir" >"$dir/apt.conf"
  APT_CONFIG=$dir/apt.conf "$here/debian-archives.sh" 2>"$dir/err" || echo "status $?"
  cat "$dir/err"
}
expect_archives() { # NAME EXPECTED
  local got
  got=$(archives "$1")
  [ "$got" = "$2" ]
  check "archives: $1" $? "expected:
$2
got:
$got"
}

mkdir -p "$scratch/both-formats/parts"
cat >"$scratch/both-formats/sources.list" <<EOF
# A comment, then entries with options, a trailing comment, deb-src.
deb [arch=amd64 signed-by=/k.gpg] http://mirror.example/debian/ $codename main contrib # note
deb-src http://mirror.example/debian $codename-updates main
deb [ arch=amd64 ] http://vendor.example/node nodistro main
deb http://other.example/debian $codename contrib
deb http://sec.example/debian-security $codename-security main
EOF
cat >"$scratch/both-formats/parts/debian.sources" <<EOF
Types: deb
# A comment inside an entry.
URIs: http://a.example/debian http://b.example/debian
Suites: $codename
 $codename-updates
Components: main

Types: deb
URIs: http://off.example/debian
Suites: $codename
Components: main
Enabled: no
EOF
cat >"$scratch/both-formats/parts/vendor.list" <<EOF
deb http://vendor.example/apt cloud-sdk-$codename main
EOF
expect_archives both-formats "archive http://a.example/debian
archive http://b.example/debian
archive http://mirror.example/debian
security http://sec.example/debian-security"

mkdir -p "$scratch/no-security/parts"
cat >"$scratch/no-security/sources.list" <<EOF
deb http://mirror.example/debian stable main
deb http://cache.example:3142/debian-mirror $codename main
EOF
expect_archives no-security "archive http://cache.example:3142/debian-mirror
archive http://mirror.example/debian
security http://mirror.example/debian-security
debian-archives.sh: the machine lists no security archive; taking the one beside its archive: http://mirror.example/debian-security"

mkdir -p "$scratch/no-debian/parts"
cat >"$scratch/no-debian/parts/vendor.sources" <<EOF
Types: deb
URIs: http://vendor.example/node
Suites: nodistro
Components: main
EOF
expect_archives no-debian "status 1
debian-archives.sh: the machine's apt configuration lists no Debian archive (an entry with component main for a suite of its Debian release)"

# --- Choosing a version from the real archive ---
# [pin=VERSION] fetch CASE KEY=VALUE...: runs a copy of fetch-source.sh whose
# source.conf has the given settings (asking for VERSION exactly, if given),
# with a scratch cache seeded from $seed; leaves its
# status, output and messages in $scratch/CASE/.
fetch() {
  local dir=$scratch/$1 setting
  shift
  mkdir -p "$dir/curl" "$dir/cache"
  cp "$here/fetch-source.sh" "$here/debian-archives.sh" "$here/source.conf" "$dir/curl/"
  for setting in "$@"; do
    sed -i "s|^${setting%%=*}=.*|$setting|" "$dir/curl/source.conf"
  done
  if [ -d "$seed/apt/state/lists" ]; then
    mkdir -p "$dir/cache/apt/state"
    cp -R "$seed/apt/state/lists" "$dir/cache/apt/state/"
  fi
  if [ -d "$seed/downloads" ]; then cp -R "$seed/downloads" "$dir/cache/"; fi
  local status=0
  VIRAVI_CURL_VERSION=${pin:-} "$dir/curl/fetch-source.sh" "$dir/cache" \
    >"$dir/out" 2>"$dir/err" || status=$?
  echo "$status" >"$dir/status"
}
. "$here/source.conf"

fetch gone-revision lowest_revision=0
got=$(cat "$scratch/gone-revision/out")
[ "$(cat "$scratch/gone-revision/status")" = 0 ] && [[ $got == "$release"-* ]] &&
  [ -f "$scratch/gone-revision/cache/curl-$got/.viravi-source" ] &&
  grep -q "building the HTTP engine from curl $got (the newest revision of $release the archive serves.*source.conf's lowest, $release-0, is no longer served)" \
    "$scratch/gone-revision/err"
check "a lowest revision no longer served gives the newest served one, and says so" $? \
  "status $(cat "$scratch/gone-revision/status"), took '$got'; messages:
$(cat "$scratch/gone-revision/err")"

fetch unknown-release release=0.0.1 lowest_revision=1
[ "$(cat "$scratch/unknown-release/status")" = 1 ] && [ ! -s "$scratch/unknown-release/out" ] &&
  grep -q "^fetch-source.sh: the archive has no curl 0.0.1 at or above 0.0.1-1; it lists: $release-" \
    "$scratch/unknown-release/err"
check "an unknown release stops with the versions the archive has" $? \
  "status $(cat "$scratch/unknown-release/status"); messages:
$(cat "$scratch/unknown-release/err")"

pin=$release-0 fetch unlisted-pin
[ "$(cat "$scratch/unlisted-pin/status")" = 1 ] && [ ! -s "$scratch/unlisted-pin/out" ] &&
  grep -q "could not download curl $release-0: the archive does not list it.* It lists: $release-" \
    "$scratch/unlisted-pin/err"
check "a version asked for that the archive does not list stops, naming those it lists" $? \
  "status $(cat "$scratch/unlisted-pin/status"); messages:
$(tail -n 3 "$scratch/unlisted-pin/err")"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
