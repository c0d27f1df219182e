#!/usr/bin/env bash
# Builds the Debian package twice from the last commit, in two clones in different folders
# (SOURCE_DATE_EPOCH from that commit, as scripts/package.sh sets it), and compares the two
# .deb files byte for byte. When they differ, diffoscope (Debian's) shows where, if installed.
# Usage: scripts/reproducible.sh [--arch arm64] [DEB]: with DEB, a package scripts/package.sh
# built from this checkout's last commit (the checkout clean), one clone is built and compared
# with it. --arch arm64 builds the arm64 package (scripts/package.sh --arch arm64).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=()
build=build-package
if [ "${1:-}" = "--arch" ]; then
    arch=(--arch "${2:?--arch needs an architecture}")
    [ "$2" = "$(dpkg --print-architecture)" ] || build=build-package-$2
    shift 2
fi
work=$(mktemp -d /var/tmp/booth-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
debs=()
folders=("$work/one/booth" "$work/second-place/elsewhere/booth-copy")
if [ -n "${1:-}" ]; then
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
        echo "reproducible: the checkout has changes; $1 was not built from its last commit alone" >&2
        exit 1
    fi
    debs=("$(realpath "$1")")
    folders=("$work/second-place/elsewhere/booth-copy")
    echo "   compared with $1, built in $PWD"
fi
for folder in "${folders[@]}"; do
    git clone --quiet --no-local . "$folder"
    start=$SECONDS
    BOOTH_CCACHE=0 "$folder/scripts/package.sh" --build-only "${arch[@]}" | tail -1
    echo "   built in $folder in $((SECONDS - start)) s"
    debs+=("$(ls "$folder/$build"/booth_*.deb)")
done
if cmp "${debs[0]}" "${debs[1]}"; then
    echo "reproducible: the two packages are the same, byte for byte"
    exit 0
fi
echo "reproducible: the two packages differ" >&2
if command -v diffoscope >/dev/null; then
    diffoscope --text - "${debs[0]}" "${debs[1]}" | head -200 >&2 || true
fi
exit 1
