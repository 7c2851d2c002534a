#!/usr/bin/env bash
# Tries a release as users meet it. Makes a throwaway signing key, a release
# of this tree with it (scripts/release.sh) and a second one, from a scratch
# clone whose changelog and CMakeLists.txt are one version further, published
# to the same repository; serves the repository over http on loopback; and in
# fresh roots (scripts/test-in-debian.sh: Debian 12 and 13 amd64, Debian 12
# arm64 under emulation) installs viravi with the README's lines, uses it,
# shows apt refusing tampered repositories, upgrades with apt-get upgrade,
# runs autopkgtest and purges (scripts/release_root_test.sh). Last, piuparts
# installs and purges the second release's amd64 package in a root of its
# own, and upgrades to it from the first release in the repository.
#
#   scripts/release_test.sh [--debs DIR] [ROOT...]   # ROOT: SUITE or SUITE:ARCH;
#                                                    # bookworm trixie bookworm:arm64
#
# --debs DIR takes the first release's packages already built there (dist/
# in CI). As root.
set -euo pipefail
cd "$(dirname "$0")/.."

debs=()
if [ "${1:-}" = --debs ]; then
  [ $# -ge 2 ] || { echo "usage: $0 [--debs DIR] [ROOT...]" >&2 && exit 2; }
  debs=(--debs "$2")
  shift 2
fi
roots=("$@")
[ ${#roots[@]} -gt 0 ] || roots=(bookworm trixie bookworm:arm64)
if [ "$(id -u)" -ne 0 ]; then
  echo "release_test.sh: needs root (fresh roots, installs)" >&2
  exit 1
fi
scripts/setup.sh release root

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== a signing key for this run, and another one"
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
for name in release other; do
  gpg --batch --quiet --passphrase '' --quick-gen-key "viravi $name test <$name@invalid>" ed25519 sign 1d
done
fingerprint() { gpg --batch --with-colons --list-keys "$1" | awk -F: '$1 == "fpr" { print $10; exit }'; }
key=$(fingerprint release@invalid)
other=$(fingerprint other@invalid)

echo "== the first release"
repo=$work/repo
scripts/release.sh --key "$key" "${debs[@]}" "$repo"
first=$(dpkg-parsechangelog -S Version)

# The second: the same tree one version further, as a maintainer makes it.
echo "== the second release, from a scratch clone"
clone=$work/clone
git clone --quiet "$PWD" "$clone"
upstream=${first%-*}
next=${upstream%.*}.$((${upstream##*.} + 1))
sed -i "s/^project(viravi VERSION $upstream /project(viravi VERSION $next /" "$clone/CMakeLists.txt"
{
  printf 'viravi (%s-1) unstable; urgency=medium\n\n' "$next"
  printf '  * A test release: the same program under a newer version.\n\n'
  printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -S Maintainer)" "$(date -R)"
  cat debian/changelog
} >"$clone/debian/changelog"
git -C "$clone" -c user.name=test -c user.email=test@invalid commit --quiet -am "viravi $next"
cp -a "$repo" "$work/next"
# The engine and curl's source come from the cache this tree uses.
VIRAVI_CACHE_DIR=${VIRAVI_CACHE_DIR:-$PWD/.cache} "$clone/scripts/release.sh" \
  --key "$key" --arch amd64 --arch arm64 "$work/next"

# What apt must refuse.
cp -a "$repo" "$work/other-key"
for file in InRelease Release.gpg; do rm "$work/other-key/dists/stable/$file"; done
gpg --batch --local-user "$other" --digest-algo SHA512 --clearsign \
  -o "$work/other-key/dists/stable/InRelease" "$work/other-key/dists/stable/Release"
gpg --batch --local-user "$other" --digest-algo SHA512 --armor --detach-sign \
  -o "$work/other-key/dists/stable/Release.gpg" "$work/other-key/dists/stable/Release"
cp -a "$repo" "$work/unsigned"
rm "$work/unsigned/dists/stable/InRelease" "$work/unsigned/dists/stable/Release.gpg"
cp -a "$repo" "$work/tampered"
for deb in "$work"/tampered/pool/main/v/viravi/*.deb; do
  # One byte of the data, the size unchanged.
  printf 'X' | dd of="$deb" bs=1 seek=$(($(stat -c %s "$deb") / 2)) conv=notrunc status=none
done

echo "== the repository with both releases"
(cd "$work/next" && find . | sort)
echo "-- InRelease's head"
head -n 12 "$work/next/dists/stable/InRelease"
for deb in "$work"/next/pool/main/v/viravi/*.deb; do
  echo "-- $(basename "$deb")"
  dpkg-deb -c "$deb" | awk '{ print $6 }'
done

# The server: /viravi/ is the first release until POST /publish.
mkdir "$work/served"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 - "$work" "$port" <<'EOF' >"$work/server.log" 2>&1 &
import http.server, os, sys
work, port = sys.argv[1], int(sys.argv[2])
served = os.path.join(work, "served")
def link(name, target):
    os.symlink(os.path.join(work, target), os.path.join(served, name + ".new"))
    os.replace(os.path.join(served, name + ".new"), os.path.join(served, name))
for name in ("other-key", "unsigned", "tampered"):
    link(name, name)
link("viravi", "repo")
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=served, **k)
    def do_POST(self):
        if self.path == "/publish":
            link("viravi", "next")
        elif self.path == "/unpublish":
            link("viravi", "repo")
        self.send_response(204 if self.path in ("/publish", "/unpublish") else 404)
        self.end_headers()
http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
EOF
server=$!
for _ in $(seq 50); do
  curl -fso /dev/null "http://127.0.0.1:$port/viravi/dists/stable/InRelease" && break
  sleep 0.1
done
url=http://127.0.0.1:$port

export VIRAVI_RELEASE_URL=$url
for root in "${roots[@]}"; do
  curl -fsS -X POST "$url/unpublish"
  suite=${root%%:*}
  arch=$(dpkg --print-architecture)
  [ "$root" = "$suite" ] || arch=${root#*:}
  echo "== $suite ($arch)"
  scripts/test-in-debian.sh --arch "$arch" "$suite" release
done

echo "== piuparts: the second release installed and purged, and upgraded to from the first"
curl -fsS -X POST "$url/unpublish"
mirror=$(http/curl/debian-archives.sh | sed -n 's/^archive //p' | head -n 1)
mkdir "$work/keys"
cp "$repo/viravi-archive-keyring.gpg" "$work/keys/"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
status=0
piuparts --distribution "$suite" --mirror "$mirror main" --bindmount "$work/keys" \
  --extra-repo "deb [signed-by=$work/keys/viravi-archive-keyring.gpg] $url/viravi stable main" \
  --log-file "$work/piuparts.log" \
  "$work/next/pool/main/v/viravi/viravi_${next}-1_$(dpkg --print-architecture).deb" >/dev/null 2>&1 || status=$?
grep -E 'Installation of|Unpacking viravi|Setting up viravi|PASS|FAIL|ERROR' "$work/piuparts.log" |
  cut -c1-200 | tail -n 20
[ $status -eq 0 ] || { tail -n 60 "$work/piuparts.log" >&2 && echo "release_test.sh: piuparts failed" >&2 && exit 1; }

