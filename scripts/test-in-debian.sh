#!/usr/bin/env bash
# Tries viravi as a new user would on a fresh Debian machine of another
# release: makes a minimal root of SUITE with debootstrap, from the archive
# this machine's apt uses, puts a clean clone of the current commit in it, and
# runs there, as root, the quick start's two commands and the package check:
#
#   scripts/test-in-debian.sh [--arch ARCH] [--deb DEB] SUITE [STEP...]
#                                    # e.g. trixie; as root
#
#   try        scripts/try.sh
#   test       scripts/test.sh
#   package    scripts/package_test.sh: the package built without network,
#              installed, used and purged
#   installed  scripts/package_install_test.sh: DEB, a package built already
#              (copied into the root's dist/), installed, used and purged
#   release    scripts/release_root_test.sh: viravi from the repository that
#              $VIRAVI_RELEASE_URL serves (scripts/release_test.sh's)
#
# (try, test and package by default, in that order; installed alone when DEB
# is given). --arch makes a root of another architecture, arm64 or armhf,
# whose programs all run under qemu's user-mode emulation
# (scripts/emulation.sh registers it with binfmt_misc, with the F flag, so
# the root needs no emulator of its own); there a build would take hours, so
# its step is installed, with a package cross-built here
# (scripts/package.sh --arch). Prints each step's time and, at the
# end, a line per step. The root is made with the host's network (the
# archive and loopback), its own /proc, /sys, /dev and /dev/pts in a mount
# namespace of its own, and every process of the run in a PID namespace of
# its own, so whatever way the run ends, no mount and no process of it is
# left behind; the root's folder is removed (kept, for a look, when
# VIRAVI_KEEP_ROOT=1). The whole run is bounded by VIRAVI_ROOT_TIMEOUT
# (seconds, or a number with s, m or h; default 75m).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--arch ARCH] [--deb DEB] SUITE [try|test|package|installed|release]..." >&2
  exit 2
}
arch=$(dpkg --print-architecture)
deb=
while [ $# -gt 0 ]; do
  case $1 in
    --arch | --deb) [ $# -ge 2 ] || usage ;;
  esac
  case $1 in
    --arch) arch=$2 ;;
    --deb) deb=$2 ;;
    *) break ;;
  esac
  shift 2
done
[ $# -ge 1 ] || usage
suite=$1
shift
steps=("$@")
if [ ${#steps[@]} -eq 0 ]; then
  if [ -n "$deb" ]; then steps=(installed); else steps=(try test package); fi
fi
for step in "${steps[@]}"; do
  case $step in try | test | package) ;; installed) [ -n "$deb" ] || usage ;;
    release) [ -n "${VIRAVI_RELEASE_URL:-}" ] || usage ;; *) usage ;; esac
done
if [ -n "$deb" ] && [ ! -f "$deb" ]; then
  echo "test-in-debian.sh: no package $deb" >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "test-in-debian.sh: needs root (debootstrap, chroot, mounts)" >&2
  exit 1
fi

scripts/setup.sh root
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  scripts/emulation.sh
fi

archive=$(http/curl/debian-archives.sh | sed -n 's/^archive //p' | head -n 1)
securities=$(http/curl/debian-archives.sh 2>/dev/null | sed -n 's/^security //p')
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "test-in-debian.sh: the tree has changes that are not committed; the root gets" \
    "commit $(git rev-parse --short HEAD) without them" >&2
fi

limit=${VIRAVI_ROOT_TIMEOUT:-75m}
case $limit in
  *h) seconds=$((${limit%h} * 3600)) ;;
  *m) seconds=$((${limit%m} * 60)) ;;
  *s) seconds=${limit%s} ;;
  *) seconds=$limit ;;
esac
deadline=$(($(date +%s) + seconds))
left() { echo $((deadline - $(date +%s) > 0 ? deadline - $(date +%s) : 1)); }

root=$(mktemp -d "${TMPDIR:-/var/tmp}/viravi-$suite-$arch.XXXXXX")
chmod 755 "$root"
# Each step's name, start and end (seconds since the epoch) and status, for
# the summary.
times=$root.times
: >"$times"
cleanup() {
  rm -f "$times" "$root.debootstrap.log"
  if [ "${VIRAVI_KEEP_ROOT:-}" = 1 ]; then
    echo "test-in-debian.sh: the root stays in $root" >&2
  else
    # Never into a mount: there is none left, but a file system is a boundary.
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

# The long steps run in the background of this shell, so that a signal to it
# is handled at once: it stops the step (timeout passes the signal on; the
# step's namespaces take the rest with them), then the EXIT trap cleans up.
child=
bounded() { # bounded COMMAND...: COMMAND within the time left
  timeout --kill-after=30 "$(left)" "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=
  return $status
}
stop() {
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  exit 143
}
trap stop TERM INT HUP

# The apt settings the root needs to reach the archive as this machine does
# (proxies, date checks); nothing else of this machine's apt configuration.
# debootstrap fetches with wget, which takes the proxy from the environment.
apt_settings=$(apt-config dump | grep -E '^Acquire::(([a-z]+::)?Proxy|(http|https|ftp)::Proxy|Check-Valid-Until|Check-Date) ' || true)
proxy=$(sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' <<<"$apt_settings" | head -n 1)
if [ -n "$proxy" ] && [ -z "${http_proxy:-}" ]; then export http_proxy=$proxy; fi

echo "== debootstrap $suite ($arch) from $archive into $root (limit for the whole run: $limit)"
start=$(date +%s)
# In a mount namespace of its own: the mounts debootstrap makes in the root
# go with it, even when it is stopped half-way.
status=0
bounded unshare --mount --propagation private \
  debootstrap --variant=minbase --arch="$arch" "$suite" "$root" "$archive" \
  >"$root.debootstrap.log" 2>&1 || status=$?
echo "debootstrap $start $(date +%s) $status -" >>"$times"
if [ $status -ne 0 ]; then
  tail -n 30 "$root.debootstrap.log" >&2
  echo "test-in-debian.sh: debootstrap $suite failed (exit $status)" >&2
  exit 1
fi

# The root's apt: the archive and the security archive this machine uses, with
# SUITE's suites, and the settings above.
{
  printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' \
    "$archive" "$suite" "$suite"
  printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
  for uri in $securities; do
    printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$uri" "$suite"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
  done
} >"$root/etc/apt/sources.list.d/debian.sources"
rm -f "$root/etc/apt/sources.list"
if [ -n "$apt_settings" ]; then
  printf '%s\n' "$apt_settings" >"$root/etc/apt/apt.conf.d/50host-archive-access"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# Services that packages install are not started: the root shares this
# machine's network, and the tests start the servers they need themselves.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"

# A clean clone of the current commit, as a new user would have it.
git clone --quiet --no-checkout "$PWD" "$root/root/viravi"
git -C "$root/root/viravi" checkout --quiet --detach "$commit"
git -C "$root/root/viravi" remote remove origin
if [ -n "$deb" ]; then
  mkdir -p "$root/root/viravi/dist"
  cp "$deb" "$root/root/viravi/dist/"
fi

# Inside: the steps one after the other, each timed, in a clean environment.
inside=$(
  cat <<'EOF'
set -eu
mount -t proc proc "$ROOT/proc"
mount -t sysfs sysfs "$ROOT/sys"
mount --bind /dev "$ROOT/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$ROOT/dev/pts"
mount --bind "$ROOT/dev/pts/ptmx" "$ROOT/dev/ptmx"
mount -t tmpfs tmpfs "$ROOT/dev/shm"
for step in $STEPS; do
  case $step in
    try) command=scripts/try.sh ;;
    test) command=scripts/test.sh ;;
    package) command=scripts/package_test.sh ;;
    installed) command="scripts/package_install_test.sh dist/$DEB" ;;
    release) command=scripts/release_root_test.sh ;;
  esac
  echo "== $step: $command in $SUITE"
  # try.sh's development node listens on this machine's 127.0.0.1:4002 (the
  # root shares its network): runs side by side take turns there, and each
  # stops the node its tour started before the next one's turn.
  turn=() before='' after=''
  if [ "$step" = try ]; then
    turn=(flock /run/lock/viravi-test-in-debian-devnode.lock)
    before='if (exec 3<>/dev/tcp/127.0.0.1/4002) 2>/dev/null; then
      echo "(127.0.0.1:4002 is taken already: the tour talks to what listens there)"; fi;'
    after='if [ -f .devnode/pid ]; then kill "$(cat .devnode/pid)" 2>/dev/null || true; fi;'
  fi
  start=$(date +%s)
  status=0
  # The processor time (user and system, of all its processes) goes to
  # /tmp/cpu-time in the root: a figure a busy machine distorts less than
  # the time on the clock.
  "${turn[@]}" chroot "$ROOT" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    ${VIRAVI_RELEASE_URL:+VIRAVI_RELEASE_URL=$VIRAVI_RELEASE_URL} \
    /bin/bash -c "cd /root/viravi && $before TIMEFORMAT='%0U %0S';
      { time $command 2>&3; } 3>&2 2>/tmp/cpu-time; status=\$?; $after exit \$status" \
    </dev/null || status=$?
  cpu=$(awk '{ print $1 + $2 }' "$ROOT/tmp/cpu-time" 2>/dev/null || true)
  echo "$step $start $(date +%s) $status ${cpu:-?}" >>"$TIMES"
  [ "$status" -eq 0 ] || exit "$status"
done
EOF
)
status=0
# The run's own mount and PID namespaces: when it ends or is stopped, the
# kernel ends every process in it and drops every mount.
ROOT=$root SUITE=$suite STEPS="${steps[*]}" TIMES=$times DEB=$(basename "${deb:-none}") \
  bounded unshare --mount --propagation private --pid --fork --kill-child \
  /bin/bash -c "$inside" || status=$?

echo
echo "== $suite ($arch), a fresh minimal root:"
minutes() { if [[ $1 =~ ^[0-9]+$ ]]; then printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); else echo -; fi; }
printf '%-12s %9s %9s  %s\n' step time cpu result
while read -r what from to result cpu; do
  printf '%-12s %9s %9s  %s\n' "$what" "$(minutes $((to - from)))" "$(minutes "$cpu")" \
    "$([ "$result" = 0 ] && echo ok || echo "FAILED (exit $result)")"
done <"$times"
if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "test-in-debian.sh: stopped after $limit" >&2
fi
exit $status
