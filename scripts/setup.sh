#!/usr/bin/env bash
# Installs what building and testing viravi needs on a Debian machine, and
# nothing that is already there. Safe to run again and again.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config   # the build
  dpkg-dev gpgv debian-archive-keyring  # the HTTP engine's source: fetched and checked by apt, unpacked by dpkg-source
  libssl-dev libnghttp2-dev          # the HTTP engine: TLS and HTTP/2, the system's shared libraries
  zlib1g-dev                         # gzip reply bodies
  libgtest-dev                       # unit tests
  python3                            # end-to-end tests, test servers, the development node
  nodejs                             # the HTTP/2 test server
  nginx tinyproxy-bin haproxy apache2 # real servers the tests start on ports of their own
  nghttp2-proxy                      # nghttpx, another HTTP/2 server in front of a test node
  squid                              # a forward proxy with Basic proxy authentication
  openssl ca-certificates            # test certificates, the system trust store
  curl                               # benchmarks and the quick start's probe
  clang libclang-rt-14-dev           # fuzz targets and the sanitizer build
  clang-format clang-tidy            # scripts/lint.sh: layout and static checks
  bash-completion zsh fish           # the completion scripts, loaded by real shells in tests
  man-db groff-base                  # the manual pages, rendered in tests
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

. "$(dirname "$0")/apt.sh"
echo "Installing: ${missing[*]}" >&2
apt_get update >&2
apt_get install "${missing[@]}" >&2
