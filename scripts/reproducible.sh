#!/usr/bin/env bash
# Builds the Debian package twice from the last commit, in two clones in different folders
# (SOURCE_DATE_EPOCH from that commit, as scripts/package.sh sets it), and compares the two
# .deb files byte for byte. When they differ, diffoscope (Debian's) shows where, if installed.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d /var/tmp/booth-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
debs=()
for folder in "$work/one/booth" "$work/second-place/elsewhere/booth-copy"; do
    git clone --quiet --no-local . "$folder"
    start=$SECONDS
    "$folder/scripts/package.sh" --build-only | tail -1
    echo "   built in $folder in $((SECONDS - start)) s"
    debs+=("$(ls "$folder"/build-package/booth_*.deb)")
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
