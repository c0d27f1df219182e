#!/usr/bin/env bash
# Makes the README's pictures in docs/: a short recording of each show as a looping animated
# WebP, cropped to where the show draws and cut to a stretch that shows it, each about 1 MB
# at the most. Rerun it after a change to what a show draws. Builds first when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/booth-record ] || scripts/build.sh
mkdir -p docs
record() {
    local name=$1
    shift
    build/booth-record "$@" --webp "docs/$name.webp"
}
# The dial and the grid turning, whole: ten pictures over 10.5 s.
record clock clock --size 1280x720 --crop 60,60,600,600
# The spinning 雪 and the letters falling, with a fixed seed so the picture stays the same.
record falling falling --seed 2003 --size 1280x720 --crop 0,0,420,720
# The banner shows, one cycle each: the cells and the welcome line.
record banner banner --size 1280x720 --crop 0,0,900,650
record president president --size 1280x720 --crop 0,0,900,650
record guest guest --guest 卜部長 --size 1280x720 --crop 0,0,900,650
# The first cell at zoom 1 and at zoom 2: the same show, drawn at twice the resolution.
record cell-zoom1 banner --size 1280x720 --crop 0,0,300,300 --to 617
record cell-zoom2 banner --size 1280x720 --crop 0,0,300,300 --to 617 --zoom 2
ls -l docs/*.webp
