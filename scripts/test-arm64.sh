#!/usr/bin/env bash
# The booth built for arm64 and tried on this amd64 machine under qemu's user-mode emulator,
# as far as emulation goes (scripts/install-arm64-deps.sh installs what it needs):
#
# 1. the unit tests that pin pictures and placements (the shows, the glyphs, text placement and
#    turning, the canvas and its zoom, the arithmetic under them), built for arm64 and run
#    under qemu-aarch64-static; the rest of the suite starts programs and servers, which
#    needs binfmt_misc, and costs 20 times the time under emulation;
# 2. booth-record for arm64 under qemu writing the banner's and the clock's frames, compared
#    byte for byte, and where bytes differ pixel for pixel, with those of booth-record for
#    amd64 (built into build-package/ by scripts/package.sh, or into build/).
#
# Usage: scripts/test-arm64.sh [BUILD_DIR]
# BUILD_DIR (default build-arm64/) is configured for arm64 with cmake/aarch64-linux-gnu.cmake
# when it holds no build yet; given build-package-arm64/ (scripts/package.sh --arch arm64), the
# tests are built beside the package's own binaries, with its flags.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm64}
qemu=qemu-aarch64-static
command -v "$qemu" >/dev/null || { echo "test-arm64: $qemu is missing (scripts/install-arm64-deps.sh)" >&2; exit 1; }

start=$SECONDS
# A folder of its own goes through ccache when installed; the package's keeps its own settings.
if [ ! -f "$build/CMakeCache.txt" ]; then
    source scripts/ccache-env.sh
    cmake -S . -B "$build" --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release "${ccache_launcher[@]}" \
        -DBOOTH_BENCHMARKS=OFF -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}" >/dev/null
fi
cmake -S . -B "$build" -DBOOTH_TESTS=ON -DBOOTH_PICTURE_TESTS_ONLY=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target booth_tests booth-record
echo "== built for arm64 in $build in $((SECONDS - start)) s"

# The shows through the form, the glyphs, text placement and turning, the canvas (lines,
# rectangles, copies, text rasterising and its cache, the zoom), and the arithmetic they rest on.
filter='ClockDial.*:ClockShow.*:FallingShow.*:BannerShows.*:BannerShowOperations.*'
filter+=':BannerCapture.*:BannerDraw.*:CellStep.*:FallingText*:Random.*'
filter+=':TextOutAnchored*:TextOutRotated*:ExtremeValues.*:ExtremeBanner.*'
filter+=':CanvasRaster.*:TextRendering.*:Zoom.*:TruncateToInt.*:ExtendedReal.*:ExtendedSine.*'
step=$SECONDS
echo "== the arm64 unit tests under $qemu: $filter"
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$qemu" "$build/tests/booth_tests" --gtest_filter="$filter" --gtest_brief=1
echo "== ran under $qemu in $((SECONDS - step)) s"

# The same frames from both machines.
amd64_record=""
for candidate in build-package/booth-record build/booth-record build-release/booth-record; do
    if [ -x "$candidate" ] && file -b "$candidate" | grep -q x86-64; then
        amd64_record=$candidate
        break
    fi
done
if [ -z "$amd64_record" ]; then
    echo "test-arm64: no booth-record for amd64 to compare with (scripts/package.sh builds one)" >&2
    exit 1
fi
work=$(mktemp -d /var/tmp/booth-arm64-frames.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
for show in banner clock; do
    step=$SECONDS
    QT_QPA_PLATFORM=offscreen "$amd64_record" "$show" --out "$work/amd64-$show" --gif "$work/amd64-$show.gif" >/dev/null 2>&1
    QT_QPA_PLATFORM=offscreen "$qemu" "$build/booth-record" "$show" --out "$work/arm64-$show" \
        --gif "$work/arm64-$show.gif" >/dev/null 2>&1
    frames=$(ls "$work/amd64-$show"/frame-*.png | wc -l)
    if diff -rq "$work/amd64-$show" "$work/arm64-$show" >/dev/null && cmp -s "$work/amd64-$show.gif" "$work/arm64-$show.gif"; then
        echo "== $show: the $frames frames, timing.txt and the GIF from arm64 are the amd64 ones byte for byte ($((SECONDS - step)) s)"
        continue
    fi
    failed=1
    diff -rq "$work/amd64-$show" "$work/arm64-$show" || true
    cmp "$work/amd64-$show.gif" "$work/arm64-$show.gif" || true
    # Which pixels differ: ImageMagick counts them (AE) and draws where they lie.
    for frame in "$work/amd64-$show"/frame-*.png; do
        other="$work/arm64-$show/$(basename "$frame")"
        cmp -s "$frame" "$other" && continue
        pixels=$(compare -metric AE "$frame" "$other" "$work/difference.png" 2>&1 || true)
        echo "   $show $(basename "$frame"): $pixels pixels differ"
    done
done
[ "$failed" = 0 ] || { echo "test-arm64: arm64 draws differently from amd64" >&2; exit 1; }
echo "== done in $((SECONDS - start)) s"
