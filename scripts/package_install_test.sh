#!/usr/bin/env bash
# Installs a built viravi package for real with apt-get, tests it from the
# installed files only (tests/package/test_installed.py), purges it and
# checks that nothing of it is left. The machine ends with viravi not
# installed, whatever fails.
#
#   scripts/package_install_test.sh DEB
#
# scripts/package_test.sh runs it after building and checking the package;
# in a fresh root of another architecture (scripts/test-in-debian.sh --arch),
# it is all that runs there.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 DEB" >&2
  exit 2
fi
deb=$1

. scripts/apt.sh
installed() {
  dpkg-query -W -f='${db:Status-Status}' viravi 2>/dev/null | grep -qv '^not-installed$'
}
purge() {
  if installed; then apt_get purge viravi >/dev/null; fi
}
trap purge EXIT

scripts/setup.sh installed

echo "== install"
purge
# Minimal Debian images tell dpkg to leave out manual pages and documents
# (path-exclude in /etc/dpkg/dpkg.cfg.d/). A user there gets no pages; this
# test lets ours in, so it still shows that they are in the package and work.
include=()
if grep -hsE '^path-exclude=?\s*/usr/share/(man|doc)' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "dpkg leaves out manual pages or documents on this machine (above); letting ours in" >&2
  include=(-o "DPkg::Options::=--path-include=/usr/share/man/man1/viravi*"
           -o "DPkg::Options::=--path-include=/usr/share/doc/viravi/*")
fi
apt_get "${include[@]}" install "./$deb"
mapfile -t files < <(dpkg -L viravi)
echo "${#files[@]} paths: $(printf '%s\n' "${files[@]}" | grep -c '^/usr/share/man/man1/') pages"
for library in libviravi-curl-plain.so libviravi-curl-tls.so; do
  if ! printf '%s\n' "${files[@]}" | grep -qx "/usr/lib/.*/viravi/$library"; then
    echo "package_install_test.sh: dpkg -L viravi lists no $library in the private library folder" >&2
    exit 1
  fi
done
printf '%s\n' "${files[@]}" | grep '/viravi/libviravi-curl-'

echo "== the installed package in use"
(cd tests/package && python3 -m unittest -v test_installed)

echo "== purge"
apt_get purge viravi >/dev/null
left=()
for path in "${files[@]}"; do
  [ "$path" = "/." ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A directory that other packages share stays; anything else is ours.
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done
if [ ${#left[@]} -gt 0 ]; then
  printf 'package_install_test.sh: left behind after purge: %s\n' "${left[@]}" >&2
  exit 1
fi
echo "nothing of viravi left"
