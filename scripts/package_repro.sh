#!/usr/bin/env bash
# Checks that the binary package is the source: the same source package,
# built twice under different conditions, gives byte-identical .deb files.
# Prints both SHA-256 sums; when they differ, diffoscope's report on the two
# (dist/viravi-repro.diffoscope.txt) and exit status 1.
#
#   scripts/package_repro.sh                  # builds the source package and two .debs
#   scripts/package_repro.sh --against DEB    # DEB, built by scripts/package.sh from the
#                                             # source package in dist/, is the first
#
# The second build differs from the first (package.sh's, or the one made
# here, run as root with the machine's settings) in:
#
#   directory  /tmp/tmp.XXXXXXXXXX/build/viravi-<v>  and  a deeper one under
#              /var/tmp, of another length
#   time       later on the clock, and 398 days later still as the build sees
#              it (faketime)
#   user       root  and  viravi-repro, a system user made for it (its own
#              home, its own uid and gid)
#   umask      0022  and  0002
#   locale     LANG=C.UTF-8  and  LANG=LC_ALL=fr_CH.UTF-8, LANGUAGE=fr
#   time zone  UTC  and  GMT-14
#   host name  the machine's  and  viravi-repro-host (a UTS namespace)
#
# Both are built as package.sh builds: from a fresh unpack of the source
# package with dpkg-buildpackage, DEB_BUILD_OPTIONS="nocheck noddebs
# parallel=2", without network (unshare -n). dpkg-buildpackage takes
# SOURCE_DATE_EPOCH from the newest debian/changelog entry, which dates the
# manual pages and every file in the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."

against=
case "${1:-}:$#" in
  --against:2) against=$2 ;;
  :0) ;;
  *)
    echo "usage: $0 [--against DEB]" >&2
    exit 2
    ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "package_repro.sh: needs root (another user, network and UTS namespaces)" >&2
  exit 1
fi

scripts/setup.sh package repro

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
deb=viravi_${version}_${arch}.deb
dsc=viravi_${version}.dsc
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -S Timestamp)
echo "== SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T UTC'), debian/changelog)"

if [ -z "$against" ]; then
  scripts/package.sh --source-only >/dev/null
fi
if [ ! -f "dist/$dsc" ]; then
  echo "package_repro.sh: no source package dist/$dsc" >&2
  exit 1
fi

user=viravi-repro
if ! id "$user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user"
fi

first_work=$(mktemp -d)
second_work=$(mktemp -d /var/tmp/viravi-repro.XXXXXXXXXX)
trap 'rm -rf "$first_work" "$second_work"' EXIT
chmod 755 "$second_work"

# build DIR USER HOST-NAME COMMAND-PREFIX...: unpacks the source package in
# DIR and builds the binary package there, cut off from the network, as USER,
# under HOST-NAME, with the prefix before dpkg-buildpackage. Its log starts
# with what the build saw.
build() {
  local dir=$1 as=$2 host=$3
  shift 3
  local parent
  parent=$(dirname "$dir")
  mkdir -p "$parent"
  cp "dist/$dsc" dist/viravi_"$upstream"*.tar.xz "$parent"
  (cd "$parent" && dpkg-source -x "$dsc" "$(basename "$dir")") >/dev/null
  local run=()
  if [ "$as" != root ]; then
    chown -R "$as:" "$parent"
    run=(runuser -u "$as" --)
  fi
  local status=0
  # shellcheck disable=SC2016
  # Each build makes its own HTTP engine in its own tree, as a build on
  # another machine would: none is taken from a shared cache.
  (cd "$dir" && unshare --net --uts -- sh -c 'hostname "$0" && exec "$@"' "$host" \
    ${run[@]+"${run[@]}"} "$@" env -u VIRAVI_CACHE_DIR DEB_BUILD_OPTIONS="nocheck noddebs parallel=2" \
    sh -c 'echo "build: user $(id -un), umask $(umask), host $(hostname), $(date), LANG=$LANG, in $PWD"
           exec dpkg-buildpackage -b -us -uc') >"$dir.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    tail -n 60 "$dir.log" >&2
    echo "package_repro.sh: the build in $dir failed (exit $status)" >&2
    exit 1
  fi
  head -n 1 "$dir.log"
}

first=$against
if [ -z "$first" ]; then
  echo "== first build"
  start=$SECONDS
  (umask 0022 && build "$first_work/build/viravi-$upstream" root "$(hostname)" \
    env LANG=C.UTF-8 TZ=UTC)
  first=$first_work/build/$deb
  echo "took $((SECONDS - start)) s"
fi

# The second build's locale must exist, or its programs fall back to C and
# the build varies in name only. Debian generates none but C.UTF-8 by itself.
if ! locale -a 2>/dev/null | grep -qix 'fr_CH\.utf-\?8'; then
  localedef -i fr_CH -f UTF-8 fr_CH.UTF-8
fi

second_dir=$second_work/a/deeper/path/of/another/length/viravi-$upstream
echo "== second build"
start=$SECONDS
(umask 0002 && build "$second_dir" "$user" viravi-repro-host \
  env HOME="$second_work" USER="$user" LOGNAME="$user" \
  LANG=fr_CH.UTF-8 LC_ALL=fr_CH.UTF-8 LANGUAGE=fr TZ=GMT-14 faketime -f +398d)
second=$(dirname "$second_dir")/$deb
echo "took $((SECONDS - start)) s"

sha256sum "$first" "$second"
if cmp -s "$first" "$second"; then
  echo "package_repro.sh: $deb is the same, byte for byte"
  exit 0
fi
mkdir -p dist
report=dist/viravi-repro.diffoscope.txt
diffoscope --text "$report" "$first" "$second" >/dev/null 2>&1 || true
head -n 200 "$report" >&2
echo "package_repro.sh: the two builds of $deb differ; diffoscope's report: $report" >&2
exit 1
