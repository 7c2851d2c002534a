#!/usr/bin/env bash
# The part of scripts/release_test.sh that runs in a fresh root, as root, as a
# new user on a node machine would: installs viravi from the repository at
# $VIRAVI_RELEASE_URL with the README's three lines, uses it, shows apt
# refusing a repository signed by another key, an unsigned one and a package
# changed after signing, upgrades to the release the server publishes next,
# runs autopkgtest (debian/tests/) on it, and purges. The server
# (release_test.sh's) serves there:
#
#   /viravi/      the repository, the first release; POST /publish puts the
#                 second in its place, as a copy to the web server would
#   /other-key/   the same, signed by another key
#   /unsigned/    the same without InRelease and Release.gpg
#   /tampered/    the same, a byte of each package changed after signing
set -euo pipefail
cd "$(dirname "$0")/.."
url=${VIRAVI_RELEASE_URL:?the repository server, e.g. http://127.0.0.1:8080}

. scripts/apt.sh
fail() {
  echo "release_root_test.sh: $*" >&2
  exit 1
}
version() { dpkg-query -W -f='${Version}' viravi; }
# The version the installed manual page's footer names.
page_version() { man -P cat viravi 2>/dev/null | tail -n 1 | grep -o 'viravi [0-9][^ ]*'; }

scripts/setup.sh installed
# The README's lines want curl; a minimal root has none.
apt_get install curl ca-certificates >/dev/null
# A minimal root tells dpkg to leave out manual pages; a user's machine has them.
rm -f /etc/dpkg/dpkg.cfg.d/excludes

echo "== the README's three lines, with $url/viravi for the published address"
lines=$(sed -n '/^<!-- install from the repository -->$/,/^```$/p' README.md | sed -n '/^sudo\|^printf/p')
[ "$(wc -l <<<"$lines")" = 3 ] || fail "the README's install lines are not three: $lines"
lines=${lines//https:\/\/apt.example.org\/viravi/$url/viravi}
# As root: sudo is not in a minimal root.
lines=${lines//sudo /}
printf '%s\n' "$lines"
bash -euo pipefail -c "$lines"
first=$(version)
echo "installed: viravi $first (dpkg-query -W viravi: $(dpkg-query -W viravi)); man viravi's footer: $(page_version)"
(cd tests/package && python3 -m unittest test_installed 2>&1 | tail -n 3)
mapfile -t old_files < <(dpkg -L viravi)

echo "== refused: the repository signed by another key, unsigned, a package changed after signing"
refused() { # refused NAME COMMAND...: COMMAND must fail against /NAME/; apt's words shown
  local name=$1 out status=0
  shift
  sed "s,$url/viravi,$url/$name," /etc/apt/sources.list.d/viravi.sources >/etc/apt/sources.list.d/viravi.sources.test
  mv /etc/apt/sources.list.d/viravi.sources /root/viravi.sources
  mv /etc/apt/sources.list.d/viravi.sources.test /etc/apt/sources.list.d/viravi.sources
  out=$("$@" 2>&1) || status=$?
  mv /root/viravi.sources /etc/apt/sources.list.d/viravi.sources
  echo "-- /$name/: $*  (exit $status)"
  grep -E '^(E|W|Err):|NO_PUBKEY|not signed|mismatch|Hashes of expected|OpenPGP|signature' <<<"$out" | sort -u
  [ $status -ne 0 ] || fail "apt took /$name/"
}
update() { apt-get -q update; }
refused other-key update
refused unsigned update
refused tampered sh -c 'apt-get clean && apt-get -q update >/dev/null && apt-get -q -y --reinstall --download-only install viravi'
apt-get clean
apt_get update >/dev/null
[ "$(version)" = "$first" ] || fail "viravi changed while the repository was refused"

echo "== the second release, published, and apt-get upgrade"
python3 -c "import urllib.request; urllib.request.urlopen(urllib.request.Request('$url/publish', method='POST'))"
apt_get update >/dev/null
apt_get upgrade
second=$(version)
echo "viravi $first -> $second; man viravi's footer: $(page_version)"
dpkg --compare-versions "$second" gt "$first" || fail "apt-get upgrade did not bring a newer viravi"
[ "$(page_version)" = "viravi ${second%-*}" ] || fail "the manual pages are not the new release's"
dpkg -L viravi
mapfile -t new_files < <(dpkg -L viravi)
for path in "${old_files[@]}"; do
  if ! printf '%s\n' "${new_files[@]}" | grep -qxF -- "$path" && [ -e "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
    fail "$path of viravi $first is left after the upgrade"
  fi
done
# Every file of the package is the new one, as its md5sums say.
dpkg --verify viravi || fail "files of viravi $second differ from the package"

echo "== autopkgtest: debian/tests/ against the package apt installs"
apt_get install autopkgtest >/dev/null
summary=$(mktemp)
autopkgtest --no-built-binaries --summary-file="$summary" . -- null >/tmp/autopkgtest.log 2>&1 ||
  { tail -n 40 /tmp/autopkgtest.log >&2 && fail "autopkgtest failed"; }
echo "autopkgtest's summary:"
cat "$summary"

echo "== purge"
apt_get purge viravi >/dev/null
left=()
for path in "${new_files[@]}"; do
  [ "$path" = "/." ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  if [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "left behind after purge: ${left[*]}"
echo "nothing of viravi left"
