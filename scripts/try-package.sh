#!/usr/bin/env bash
# Installs the built package on a clean, minimal Debian 12 root as a user would, its
# dependencies coming in through apt, and runs it there: booth --version, booth-hall --version,
# and booth-record writing a GIF with no display. Needs root (debootstrap and chroot) and Debian's mirror.
# Usage: scripts/try-package.sh [build-package/booth_VERSION_ARCH.deb]   (scripts/package.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi
deb=$(realpath "${1:-$(ls build-package/booth_*.deb | head -1)}")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d /var/tmp/booth-clean-root.XXXXXX)
chmod 755 "$root"
cleanup() {
    for mount in proc dev/pts dev; do umount "$root/$mount" 2>/dev/null || true; done
    rm -rf "$root"
}
trap cleanup EXIT
start=$SECONDS
echo "== a minimal Debian 12 root in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
echo "   made in $((SECONDS - start)) s"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
step=$SECONDS
echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 ||
    { tail -20 "$root/tmp/install.log"; exit 1; }
echo "   installed with $(grep -c '^Setting up' "$root/tmp/install.log") packages in $((SECONDS - step)) s"
echo "== booth --version"
in_root booth --version
echo "== booth-record banner --gif /tmp/banner.gif"
in_root booth-record banner --gif /tmp/banner.gif
in_root ls -l /tmp/banner.gif
echo "== booth-hall --version"
in_root booth-hall --version
echo "== done in $((SECONDS - start)) s"
