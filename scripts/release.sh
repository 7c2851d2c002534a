#!/usr/bin/env bash
# Makes a release: the source package and the binary packages of every
# architecture (as scripts/package.sh builds them: offline, reproducible),
# added to a signed apt repository of static files, ready to copy to any web
# server.
#
#   scripts/release.sh --key KEY [--debs DIR] [--arch ARCH]... REPO
#
#   --key KEY   the GnuPG key that signs (an id or fingerprint), in $GNUPGHOME or
#               ~/.gnupg: it never lives in the tree
#   --debs DIR  takes the packages of this version already built there
#               (e.g. dist/, as CI builds them) and builds only what is missing
#   --arch ARCH the architectures to build (amd64, arm64 and armhf by default)
#   REPO        the repository's folder; made when missing, and an earlier
#               release there stays, so that apt can upgrade from it
#
# What REPO holds (docs/releasing.md):
#
#   viravi-archive-keyring.gpg        the public key, for /etc/apt/keyrings
#   dists/stable/{Release,InRelease,Release.gpg}
#   dists/stable/main/binary-<arch>/Packages{,.xz}, dists/stable/main/source/Sources{,.xz}
#   pool/main/v/viravi/               every release's packages and source packages
#   releases/<version>/               this release's files, SHA256SUMS and SHA256SUMS.asc
#
# The tree must be clean and its debian/changelog and CMakeLists.txt at the
# same version (package.sh checks the latter).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 --key KEY [--debs DIR] [--arch ARCH]... REPO" >&2
  exit 2
}
key='' debs='' repo='' archs=()
while [ $# -gt 0 ]; do
  case $1 in
    --key | --debs | --arch) [ $# -ge 2 ] || usage ;;
  esac
  case $1 in
    --key) key=$2 && shift ;;
    --debs) debs=$2 && shift ;;
    --arch) archs+=("$2") && shift ;;
    -*) usage ;;
    *) [ -z "$repo" ] || usage && repo=$1 ;;
  esac
  shift
done
if [ -z "$key" ] || [ -z "$repo" ]; then usage; fi
[ ${#archs[@]} -gt 0 ] || archs=(amd64 arm64 armhf)
fail() {
  echo "release.sh: $*" >&2
  exit 1
}

if [ -n "$(git status --porcelain)" ]; then
  fail "the tree has changes or files git does not know; a release is made from a clean tree"
fi
scripts/setup.sh release
if ! gpg --batch --list-secret-keys "$key" >/dev/null 2>&1; then
  fail "no secret key $key in ${GNUPGHOME:-~/.gnupg}"
fi

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}

# The packages: those of this version in --debs, the rest built here, one
# architecture after another (their builds install what they need with apt).
source_files=("viravi_$version.dsc" "viravi_$version.debian.tar.xz"
  "viravi_$upstream.orig.tar.xz" "viravi_$upstream.orig-curl.tar.xz")
files=()
for arch in "${archs[@]}"; do
  deb=viravi_${version}_$arch.deb
  if [ -n "$debs" ] && [ -f "$debs/$deb" ]; then
    files+=("$debs/$deb")
  else
    echo "== building $deb" >&2
    files+=("$(scripts/package.sh --offline --arch "$arch")")
  fi
done
from=${debs:-dist}
for file in "${source_files[@]}"; do
  if [ ! -f "$from/$file" ] && [ "$from" != dist ]; then from=dist; fi
  if [ ! -f "$from/$file" ]; then scripts/package.sh --source-only >/dev/null; fi
  files+=("$from/$file")
done
# Each binary package must come from this source package: the same version,
# the engine built from the curl the source package carries.
curl_changelog=$(tar -xJOf "$from/viravi_$upstream.orig-curl.tar.xz" --wildcards '*/debian/changelog')
curl_version=$(dpkg-parsechangelog -l - -S Version <<<"$curl_changelog")
for deb in "${files[@]}"; do
  case $deb in *.deb) ;; *) continue ;; esac
  if [ "$(dpkg-deb -f "$deb" Version)" != "$version" ] ||
    [ "$(dpkg-deb -f "$deb" Built-Using)" != "curl (= $curl_version)" ]; then
    fail "$deb is not viravi $version built with curl $curl_version"
  fi
done

mkdir -p "$repo"
repo=$(cd "$repo" && pwd)
pool=$repo/pool/main/v/viravi
mkdir -p "$pool" "$repo/releases/$version"
for file in "${files[@]}"; do
  name=$(basename "$file")
  # A file already published does not change, or apt would refuse every index
  # that names it; but a new Debian revision of the same upstream version may
  # carry another curl revision, so another orig-curl tarball of the same
  # name. It then replaces the source packages of the earlier revisions in the
  # pool (their binary packages stay, and their files in releases/).
  if [ -f "$pool/$name" ] && ! cmp -s "$file" "$pool/$name"; then
    case $name in
      "viravi_$upstream".orig*.tar.xz)
        for old in "$pool/viravi_$upstream"-*.dsc; do
          [ "$old" = "$pool/viravi_$version.dsc" ] || rm -f "$old" "${old%.dsc}.debian.tar.xz"
        done
        ;;
      *) fail "pool/main/v/viravi/$name is published already with other contents" ;;
    esac
  fi
  # A new file each time, never written through a link into releases/.
  cp "$file" "$pool/.$name.new"
  mv -f "$pool/.$name.new" "$pool/$name"
  ln -f "$pool/$name" "$repo/releases/$version/$name" 2>/dev/null ||
    cp "$pool/$name" "$repo/releases/$version/$name"
done

sign() { # sign OUTPUT OPTION...: OUTPUT signed with the key, by SHA-512
  gpg --batch --yes --local-user "$key" --digest-algo SHA512 --output "$@"
}

# The indexes, from every release in the pool: apt picks the newest version.
dists=$repo/dists/stable
rm -rf "$dists"
all_archs=$(for deb in "$pool"/viravi_*.deb; do deb=${deb##*_} && echo "${deb%.deb}"; done | sort -u | paste -sd' ')
index() { # index FILE COMMAND...: the command's output as FILE and FILE.xz
  mkdir -p "$(dirname "$1")"
  # The package has no override file: apt-ftparchive's note on that is left out.
  (cd "$repo" && "${@:2}") >"$1" 2> >(grep -v 'override entry' >&2)
  xz -9 -T1 -k "$1"
}
for arch in $all_archs; do
  index "$dists/main/binary-$arch/Packages" apt-ftparchive --arch "$arch" packages pool/main
done
index "$dists/main/source/Sources" apt-ftparchive sources pool/main
release=$(mktemp)
trap 'rm -f "$release"' EXIT
apt-ftparchive \
  -o APT::FTPArchive::Release::Origin=viravi -o APT::FTPArchive::Release::Label=viravi \
  -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
  -o APT::FTPArchive::Release::Architectures="$all_archs" \
  -o APT::FTPArchive::Release::Components=main \
  -o APT::FTPArchive::Release::Description="viravi, the control client of WYR nodes" \
  release "$dists" >"$release"
mv "$release" "$dists/Release"
sign "$dists/InRelease" --clearsign "$dists/Release"
sign "$dists/Release.gpg" --armor --detach-sign "$dists/Release"
gpg --batch --export "$key" >"$repo/viravi-archive-keyring.gpg"

(cd "$repo/releases/$version" && rm -f SHA256SUMS SHA256SUMS.asc && sha256sum -- viravi_* >SHA256SUMS)
sign "$repo/releases/$version/SHA256SUMS.asc" --armor --detach-sign "$repo/releases/$version/SHA256SUMS"
echo "release.sh: viravi $version in $repo ($(paste -sd' ' <<<"${archs[*]}") and the sources)" >&2
