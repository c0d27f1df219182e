#!/usr/bin/env bash
# Installs the built package on a clean, minimal Debian 12 root as a user would, its
# dependencies coming in through apt, and runs it there: booth --version, booth-hall --version,
# and booth-record writing a GIF with no display. Needs root (debootstrap and chroot) and Debian's mirror.
#
# A package for another architecture (booth_VERSION_arm64.deb, from scripts/package.sh --arch
# arm64) gets a root of that architecture: debootstrap's first stage unpacks it here, and its
# second stage, the package scripts and the programs run under qemu's user-mode emulator. The
# kernel starts qemu for arm64 programs through binfmt_misc: mounted and registered here (with
# qemu-aarch64-static, opened once, so that it works inside the root) when it is not already,
# and unregistered afterwards. Where binfmt_misc cannot be had, everything in the root runs
# under proot -q qemu-aarch64-static instead.
#
# The minimal root debootstrap makes, before anything else is put in it, is kept as a tarball in
# BOOTH_ROOT_CACHE (/var/cache/booth-roots unless set; `none` keeps nothing) and unpacked for the
# next run while it is younger than a week: under emulation debootstrap's second stage takes most
# of the time. The packages apt downloads are kept there too, until the base is made again, and
# copied into the next root's apt cache (apt checks each against the archive's hashes before it
# uses it, and fetches what changed). What the booth's package needs still comes in through apt,
# into that fresh copy, on every run.
# Usage: scripts/try-package.sh [build-package/booth_VERSION_ARCH.deb]   (scripts/package.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi
deb=$(realpath "${1:-$(ls build-package/booth_*.deb | head -1)}")
arch=$(dpkg-deb --field "$deb" Architecture)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d /var/tmp/booth-clean-root.XXXXXX)
chmod 755 "$root"
binfmt=/proc/sys/fs/binfmt_misc
mounted_binfmt=0
registered=""
cleanup() {
    for mount in proc sys dev/pts dev; do
        while umount "$root/$mount" 2>/dev/null; do :; done
    done
    rm -rf "$root"
    [ -z "$registered" ] || echo -1 >"$binfmt/$registered" || true
    [ "$mounted_binfmt" = 0 ] || umount "$binfmt" || true
}
trap cleanup EXIT
start=$SECONDS
runner=(chroot "$root")
cache=${BOOTH_ROOT_CACHE:-/var/cache/booth-roots}
# One base per architecture and mirror.
base="$cache/bookworm-$arch-minbase-$(echo "$mirror" | sha256sum | cut -c1-12).tar"
archives="$cache/apt-archives-$arch"
base_fresh() { [ "$cache" != none ] && [ -s "$base" ] && [ -z "$(find "$base" -mmin +$((7 * 24 * 60)))" ]; }
if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    echo "== a minimal Debian 12 root in $root"
else
    [ "$arch" = arm64 ] || { echo "try-package: no emulator set up for $arch" >&2; exit 1; }
    qemu=$(command -v qemu-aarch64-static) || { echo "try-package: qemu-aarch64-static is missing (scripts/install-arm64-deps.sh)" >&2; exit 1; }
    echo "== a minimal Debian 12 $arch root in $root, its programs run by $qemu"
    if [ ! -e "$binfmt/register" ] && mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null; then
        mounted_binfmt=1
    fi
    if [ -e "$binfmt/register" ]; then
        if ! grep -qs "^flags: .*F" "$binfmt"/qemu-aarch64 && ! grep -qs "^flags: .*F" "$binfmt"/booth-aarch64; then
            # An arm64 ELF executable's header; F opens qemu now, so the root needs no copy.
            echo ':booth-aarch64:M::\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' >"$binfmt/register"
            registered=booth-aarch64
        fi
        echo "   binfmt_misc runs arm64 programs with qemu$([ -z "$registered" ] || echo " (registered here)")"
    else
        command -v proot >/dev/null || { echo "try-package: neither binfmt_misc nor proot to run arm64 programs" >&2; exit 1; }
        runner=(proot -0 -q "$qemu" -r "$root" -b /proc -b /dev -w /)
        echo "   no binfmt_misc here: arm64 programs run under proot -q qemu-aarch64-static"
    fi
fi
if base_fresh; then
    tar -xpf "$base" --numeric-owner -C "$root"
    echo "   unpacked from $base (made $(date -u -r "$base" '+%Y-%m-%d %H:%M UTC')) in $((SECONDS - start)) s"
else
    if [ "$arch" = "$(dpkg --print-architecture)" ]; then
        debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
    else
        debootstrap --variant=minbase --foreign --arch="$arch" bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
            { tail -20 "$root.log"; exit 1; }
        echo "   first stage (unpacked here) in $((SECONDS - start)) s"
        "${runner[@]}" /debootstrap/debootstrap --second-stage >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
        echo "   second stage (under emulation) done"
    fi
    rm -f "$root.log"
    echo "   made in $((SECONDS - start)) s"
    if [ "$cache" != none ]; then
        mkdir -p "$cache"
        tar -cpf "$base.part" --numeric-owner --one-file-system -C "$root" . && mv "$base.part" "$base"
        rm -rf "$archives"  # the downloads of a week before go with the base they were added to
        echo "   kept as $base for the runs of the coming week"
    fi
fi
if [ "${runner[0]}" = chroot ]; then
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
fi
cp "$deb" "$root/tmp/"
in_root() { "${runner[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
step=$SECONDS
echo "== apt-get install ./$(basename "$deb")"
if [ "$cache" != none ] && [ -d "$archives" ]; then
    find "$archives" -maxdepth 1 -name '*.deb' -exec cp -t "$root/var/cache/apt/archives/" {} +
fi
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 ||
    { tail -20 "$root/tmp/install.log"; exit 1; }
echo "   installed with $(grep -c '^Setting up' "$root/tmp/install.log") packages in $((SECONDS - step)) s" \
    "($(grep -c '^Get:' "$root/tmp/install.log") downloaded)"
if [ "$cache" != none ]; then
    mkdir -p "$archives"
    find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$archives/" {} +
fi
echo "== booth --version"
in_root booth --version
echo "== booth-record banner --gif /tmp/banner.gif"
in_root booth-record banner --gif /tmp/banner.gif
in_root ls -l /tmp/banner.gif
echo "== booth-hall --version"
in_root booth-hall --version
echo "== done in $((SECONDS - start)) s"
