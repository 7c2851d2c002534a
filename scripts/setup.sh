#!/usr/bin/env bash
# Installs on a Debian machine (12 or 13) what a task here needs, and nothing
# that is already there. Safe to run again and again.
#
#   scripts/setup.sh [PROFILE...]    # build (the default), test, fuzz, package, lint, root,
#                                    # emulation, installed, repro, release
#
# The lists below are the one place that says which Debian packages each task
# needs; a script that runs a task asks for its profile. "a|b" takes the
# first of the names that apt offers on this machine, for a package that is
# named differently on different Debian releases.
set -euo pipefail

usage() {
  echo "usage: $0 [build|test|fuzz|package|lint|root|emulation|installed|repro|release]..." >&2
  exit 2
}

# build: building viravi and its unit tests, running those (ctest -L unit)
# and running viravi against the development node (scripts/try.sh).
build=(
  g++ cmake ninja-build pkg-config   # the build
  libgtest-dev                       # the unit tests
  dpkg-dev gpgv debian-archive-keyring  # the HTTP engine's source: fetched and checked by apt, unpacked by dpkg-source
  libssl-dev libnghttp2-dev          # the HTTP engine: TLS and HTTP/2, the system's shared libraries
  zlib1g-dev                         # gzip reply bodies
  ca-certificates                    # the system trust store
  python3                            # the development node
  curl                               # the quick start's probe
)
# test: what the end-to-end suite uses besides (scripts/test.sh,
# scripts/sanitize.sh).
test=(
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
  locales                            # the second build's locale, generated for it
)
# release: the signed apt repository of a release (scripts/release.sh), and
# piuparts, which scripts/release_test.sh runs on it (autopkgtest runs in
# the fresh roots, which install it themselves).
release=(
  apt-utils                          # apt-ftparchive: the repository's indexes
  gnupg                              # its signatures
  piuparts                           # install, upgrade and purge in a root of its own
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
    release) wanted+=("${release[@]}") ;;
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

# The test profile's packages bring servers (nginx, Apache, haproxy, squid,
# nghttpx) whose Debian packages would start each daemon at once and enable
# it at every boot, on the machine's ports 80 and 3128 among others. The
# tests start their own instances on free loopback ports and need none of
# that, so those packages are installed without starting or enabling
# anything: a policy-rc.d that refuses every start while apt runs (the
# standard way; a machine's own policy-rc.d is left as it is and decides),
# then `deb-systemd-helper disable` for each unit that the maintainer
# scripts of a package this install added enabled (and `update-rc.d disable`
# for each such package's init script that a runlevel now starts), which
# also keeps them disabled through later upgrades. Services the machine had
# before keep their state; an upgrade that this install brings does not
# restart them. The other profiles' packages install as apt would by itself.
declare -A quiet_entry=()
for entry in "${test[@]}"; do quiet_entry[$entry]=1; done
quiet=() plain=()
for entry in "${missing[@]}"; do
  IFS='|' read -r -a names <<<"$entry"
  if ! name=$(offered "${names[@]}"); then
    echo "setup.sh: apt offers none of: ${names[*]}" >&2
    exit 1
  fi
  if [ -n "${quiet_entry[$entry]:-}" ]; then quiet+=("$name"); else plain+=("$name"); fi
done
# One collation for the lists compared below, whatever the user's locale.
sort() { LC_ALL=C command sort "$@"; }
comm() { LC_ALL=C command comm "$@"; }
join() { LC_ALL=C command join "$@"; }

mapfile -t quiet < <(printf '%s\n' "${quiet[@]}" | grep . | sort -u)
mapfile -t plain < <(printf '%s\n' "${plain[@]}" | grep . | sort -u | comm -23 - <(printf '%s\n' "${quiet[@]}"))

policy=/usr/sbin/policy-rc.d
policy_mark='# viravi scripts/setup.sh: no service starts while it installs'
placed_policy=
# Ours when it carries the mark: one left by a run that was killed is
# replaced and removed like any other of ours.
ours_policy() { [ ! -e $policy ] || grep -qxF "$policy_mark" $policy 2>/dev/null; }
remove_policy() {
  if [ -n "$placed_policy" ]; then "${as_root[@]}" rm -f $policy; fi
  placed_policy=
}
packages_installed() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }' | sort -u
}
enabling_links() { # every link that enables or aliases a unit: the link, its target
  find /etc/systemd/system -type l -printf '%p %l\n' 2>/dev/null | sort
}
started_scripts() { # the init scripts that some runlevel starts
  find /etc/rc[0-6S].d -type l -name 'S[0-9][0-9]*' -printf '%f\n' 2>/dev/null |
    sed 's/^S[0-9][0-9]//' | sort -u
}

if [ ${#plain[@]} -gt 0 ]; then
  echo "Installing: ${plain[*]}" >&2
  apt_get install "${plain[@]}" >&2
fi
if [ ${#quiet[@]} -gt 0 ]; then
  echo "Installing, without starting or enabling services: ${quiet[*]}" >&2
  installed_before=$(packages_installed)
  links_before=$(enabling_links)
  scripts_before=$(started_scripts)
  if ours_policy; then
    trap remove_policy EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    printf '#!/bin/sh\n%s\nexit 101\n' "$policy_mark" |
      "${as_root[@]}" sh -c "cat >$policy.new && chmod 755 $policy.new && mv -f $policy.new $policy"
    placed_policy=yes
    started="none was started"
  else
    started="the machine's own $policy decided whether they started"
  fi
  apt_get install "${quiet[@]}" >&2
  remove_policy

  # What the packages this install added ship ("path package" lines): their
  # unit files and init scripts. Of them, those their maintainer scripts
  # enabled: deb-systemd-helper keeps a record of each unit it enabled, and a
  # new link points to it; a runlevel now starts each script. (Units that
  # systemd itself enables, when it comes with them into a container or a
  # fresh root, are no service of theirs and stay as systemd set them.)
  new_files=$(packages_installed | comm -13 <(printf '%s\n' "$installed_before") - |
    while read -r package; do dpkg-query -L "$package" | sed "s,\$, $package,"; done)
  units=$(comm -13 <(printf '%s\n' "$links_before") <(enabling_links) |
    awk '{ n = split($2, part, "/"); print part[n] }' | sort -u |
    join - <(sed -n 's,^.*/systemd/system/\([^/ ]*\) ,\1 ,p' <<<"$new_files" | sort -u) |
    while read -r unit package; do
      if [ -e "/var/lib/systemd/deb-systemd-helper-enabled/$unit.dsh-also" ]; then
        echo "$unit $package"
      fi
    done)
  scripts=$(comm -13 <(printf '%s\n' "$scripts_before") <(started_scripts) |
    comm -12 - <(sed -n 's,^/etc/init\.d/\([^/ ]*\) .*,\1,p' <<<"$new_files" | sort -u))
  # deb-systemd-helper disables what it enabled, whether or not systemd
  # runs, and its record then makes a later upgrade keep the unit disabled;
  # it insists on being run for a package, as from that package's maintainer
  # script. update-rc.d turns a script's start links into stop links, which
  # upgrades keep too.
  while read -r unit package; do
    if [ -n "$unit" ]; then
      "${as_root[@]}" env DPKG_MAINTSCRIPT_PACKAGE="$package" deb-systemd-helper disable "$unit"
    fi
  done <<<"$units"
  for script in $scripts; do
    "${as_root[@]}" update-rc.d "$script" disable >/dev/null
  done
  disabled=$(cut -d' ' -f1 <<<"$units" | paste -sd' ')
  if [ -n "$scripts" ]; then
    disabled="${disabled:+$disabled; }init scripts: $(paste -sd' ' <<<"$scripts")"
  fi
  left=$(comm -13 <(printf '%s\n' "$links_before") <(enabling_links) |
    awk '{ n = split($1, part, "/"); print part[n] }' | sort -u | paste -sd' ')
  echo "setup.sh: services of the packages installed here: ${started}, none is enabled" \
    "at boot${disabled:+ (disabled: $disabled)}${left:+; other units it enabled, left as they are: $left};" \
    "the tests start their own" >&2
fi
