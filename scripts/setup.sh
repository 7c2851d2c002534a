#!/usr/bin/env bash
# Installs on a Debian machine (12 or 13) what a task here needs, and nothing
# that is already there. Safe to run again and again.
#
#   scripts/setup.sh [PROFILE...]    # build (the default), test, fuzz, package, lint, root,
#                                    # emulation, installed, repro
#
# The lists below are the one place that says which Debian packages each task
# needs; a script that runs a task asks for its profile. "a|b" takes the
# first of the names that apt offers on this machine, for a package that is
# named differently on different Debian releases.
set -euo pipefail

usage() {
  echo "usage: $0 [build|test|fuzz|package|lint|root|emulation|installed|repro]..." >&2
  exit 2
}

# build: building viravi and running it against the development node
# (scripts/try.sh).
build=(
  g++ cmake ninja-build pkg-config   # the build
  dpkg-dev gpgv debian-archive-keyring  # the HTTP engine's source: fetched and checked by apt, unpacked by dpkg-source
  libssl-dev libnghttp2-dev          # the HTTP engine: TLS and HTTP/2, the system's shared libraries
  zlib1g-dev                         # gzip reply bodies
  ca-certificates                    # the system trust store
  python3                            # the development node
  curl                               # the quick start's probe
)
# test: what the unit and end-to-end suites use besides (scripts/test.sh,
# scripts/sanitize.sh).
test=(
  libgtest-dev                       # unit tests
  nodejs                             # the HTTP/2 test server
  nginx tinyproxy-bin haproxy apache2 # real servers the tests start on ports of their own
  nghttp2-proxy                      # nghttpx, another HTTP/2 server in front of a test node
  squid                              # a forward proxy with Basic proxy authentication
  openssl                            # test certificates
  bash-completion zsh fish           # the completion scripts, loaded by real shells in tests
  man-db groff-base                  # the manual pages, rendered in tests
)
# fuzz: the libFuzzer targets, built with clang (scripts/fuzz.sh).
fuzz=(
  clang "libclang-rt-dev|libclang-rt-14-dev"
)
# installed: using the installed package (scripts/package_install_test.sh),
# also where nothing is built, as in a fresh root of another architecture.
installed=(
  python3                            # the test and the development node
  bash-completion zsh fish           # completion in fresh shells
  man-db groff-base                  # man viravi
)
# package: checking the built package and using it installed
# (scripts/package_test.sh; scripts/package.sh installs the build
# dependencies debian/control names).
package=(
  lintian devscripts                 # lintian, hardening-check
  "${installed[@]}"
)
# lint: the layout and static checks (scripts/lint.sh), which read the
# default build's compile commands.
lint=(
  clang-format clang-tidy
)
# repro: building the package a second time under other conditions and
# comparing (scripts/package_repro.sh).
repro=(
  faketime                           # a build that sees another date
  diffoscope-minimal                 # what differs, when something does
)
# root: making a fresh Debian root to try all this in (scripts/test-in-debian.sh).
root=(
  debootstrap git
)

# emulation: building for arm64 and armhf with Debian's cross compilers and
# running what was built under qemu's user-mode emulation (scripts/emulation.sh
# registers it with binfmt_misc; docs/architectures.md). The target's libraries
# come from the same archive as foreign architectures of this machine.
emulation_architectures=(arm64 armhf)
emulation=(
  qemu-user-static binfmt-support    # foreign binaries run as if native
  crossbuild-essential-arm64 crossbuild-essential-armhf
  libssl-dev:arm64 libnghttp2-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64
  libssl-dev:armhf libnghttp2-dev:armhf zlib1g-dev:armhf libgtest-dev:armhf
  libstdc++6:arm64 libstdc++6:armhf  # the build-time tools and the tests, run here
)
# dpkg takes the foreign architectures before apt reads the archive's lists.
add_emulation_architectures() {
  local arch as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  for arch in "${emulation_architectures[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      "${as_root[@]}" dpkg --add-architecture "$arch"
    fi
  done
}

# test, fuzz, package, lint and emulation build viravi too.
[ $# -gt 0 ] || set -- build
wanted=()
for profile in "$@"; do
  case $profile in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${build[@]}" "${test[@]}") ;;
    fuzz) wanted+=("${build[@]}" "${fuzz[@]}") ;;
    package) wanted+=("${build[@]}" "${package[@]}") ;;
    lint) wanted+=("${build[@]}" "${test[@]}" "${lint[@]}") ;;
    root) wanted+=("${root[@]}") ;;
    installed) wanted+=("${installed[@]}") ;;
    repro) wanted+=("${repro[@]}") ;;
    emulation)
      add_emulation_architectures
      wanted+=("${build[@]}" "${test[@]}" "${emulation[@]}")
      ;;
    *) usage ;;
  esac
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
# The first of the names that apt has a candidate for.
offered() {
  local name
  for name in "$@"; do
    if [[ $(apt-cache policy "$name" 2>/dev/null) =~ $'\n'"  Candidate: "[^\(] ]]; then
      echo "$name"
      return 0
    fi
  done
  return 1
}

missing=()
for entry in "${wanted[@]}"; do
  IFS='|' read -r -a names <<<"$entry"
  found=no
  for name in "${names[@]}"; do
    if installed "$name"; then found=yes; fi
  done
  if [ $found = no ]; then missing+=("$entry"); fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

. "$(dirname "$0")/apt.sh"
apt_get update >&2
packages=()
for entry in "${missing[@]}"; do
  IFS='|' read -r -a names <<<"$entry"
  if ! name=$(offered "${names[@]}"); then
    echo "setup.sh: apt offers none of: ${names[*]}" >&2
    exit 1
  fi
  packages+=("$name")
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
echo "Installing: ${packages[*]}" >&2
apt_get install "${packages[@]}" >&2
