# Sourced by the scripts that install Debian packages: apt_get runs apt-get
# as root (through sudo when not root already), without questions or
# recommended packages, waiting for another apt or dpkg to finish first.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 -y -q --no-install-recommends "$@"
}
