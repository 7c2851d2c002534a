#!/usr/bin/env bash
# Makes this machine build for arm64 and armhf and run what it built: installs
# the cross compilers, the target's development files and qemu's user-mode
# emulators (scripts/setup.sh emulation), then makes sure the kernel hands
# every arm64 and armhf program to its emulator (binfmt_misc), mounting
# binfmt_misc and registering the emulators where the machine has not (a
# machine without systemd mounts nothing by itself). Safe to run again.
#
#   scripts/emulation.sh
#
# The emulators are registered with the F flag (binfmt-support does so for
# qemu-user-static): the kernel opens the emulator once, at registration, so
# it also serves programs inside another root (a debootstrap'ed arm64 root)
# that has no emulator of its own. With that, a foreign program runs as a
# native one does, from a build tree, a test harness or a chroot, and finds
# its shared libraries in the machine's multiarch folders or in its root.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh emulation

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e $binfmt/register ]; then
  "${as_root[@]}" mount -t binfmt_misc binfmt_misc $binfmt
fi
for cpu in aarch64 arm; do
  entry=$binfmt/qemu-$cpu
  if [ ! -e "$entry" ]; then
    "${as_root[@]}" update-binfmts --import "qemu-$cpu" >/dev/null 2>&1 || true
    "${as_root[@]}" update-binfmts --enable "qemu-$cpu"
  fi
  if ! grep -qx enabled "$entry" || ! grep -q '^flags: .*F' "$entry"; then
    echo "emulation.sh: $entry is not enabled with the F flag:" >&2
    cat "$entry" >&2
    exit 1
  fi
done

# A program of each architecture, run as this machine runs any other.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'int main(void) { return sizeof(void*) == 4 ? 32 : 64; }\n' >"$probe/width.c"
for triplet_bits in aarch64-linux-gnu:64 arm-linux-gnueabihf:32; do
  triplet=${triplet_bits%:*}
  bits=${triplet_bits#*:}
  "$triplet-gcc" "$probe/width.c" -o "$probe/width-$triplet"
  status=0
  "$probe/width-$triplet" || status=$?
  if [ $status -ne "$bits" ]; then
    echo "emulation.sh: a program built for $triplet did not run here (exit $status)" >&2
    exit 1
  fi
done
echo "emulation.sh: arm64 and armhf programs run here under qemu $(qemu-aarch64-static --version | sed -n 's/.*version \([^ ]*\).*/\1/p;q')"
