#!/usr/bin/env bash
# Builds the Debian package the way Debian builds one: build type None with the flags of
# `dpkg-buildflags` under hardening=+all (CMake reads no CPPFLAGS, so they join the C++ and C
# flags; -ffile-prefix-map keeps the build's folders out of the binaries), and SOURCE_DATE_EPOCH
# from the last commit, so that the same commit gives the same .deb in any folder. Then, unless
# --build-only is given, runs the desktop's and Debian's own checks on it: desktop-file-validate
# on the desktop entries, appstreamcli validate on the AppStream metadata (no errors, no
# warnings), and lintian (no errors, no warnings, and none of its hardening tags, which it
# reports only as information).
#
# Usage: scripts/package.sh [--build-only] [--arch arm64]
# For this machine's architecture it builds into build-package/ and leaves
# build-package/booth_VERSION_ARCH.deb. With --arch arm64 (on amd64) it cross-builds into
# build-package-arm64/ with cmake/aarch64-linux-gnu.cmake (scripts/install-arm64-deps.sh
# installs what that needs): the same flags for arm64, the programs the build runs (help2man's
# --help, the completion writer) under qemu, and the package's library dependencies read from
# the arm64 libraries (dpkg-shlibdeps with DEB_HOST_ARCH=arm64).
set -euo pipefail
cd "$(dirname "$0")/.."
checks=1
arch=$(dpkg --print-architecture)
while [ $# -gt 0 ]; do
    case $1 in
    --build-only) checks=0 ;;
    --arch) arch=${2:?--arch needs an architecture}; shift ;;
    *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
build=build-package
cross=()
benchmarks=ON
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    [ "$arch" = arm64 ] || { echo "package.sh: cross-building for $arch is not set up (arm64 is)" >&2; exit 2; }
    build=build-package-arm64
    cross=(--toolchain cmake/aarch64-linux-gnu.cmake)
    benchmarks=OFF  # the benchmarks run where they are built
fi
# Through ccache when it is installed, strictly: no path rewritten (no base folder), the
# build folder hashed, nothing sloppy, so that a hit is the very command an earlier build in
# this same folder compiled, and its object the bytes the compiler gives. A clone in another
# folder hits nothing. BOOTH_CCACHE=0 builds from nothing, as the reproducibility check's
# second build always does (two builds from one cache would prove nothing).
launcher=()
if [ "${BOOTH_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    export CCACHE_BASEDIR= CCACHE_HASHDIR=1 CCACHE_SLOPPINESS=
    unset CCACHE_NOHASHDIR CCACHE_DISABLE
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
else
    export CCACHE_DISABLE=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER=)
fi
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
export DEB_HOST_ARCH=$arch
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -ffile-prefix-map=$PWD=."
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) -ffile-prefix-map=$PWD=."
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" "${cross[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DBOOTH_TESTS=OFF -DBOOTH_BENCHMARKS=$benchmarks \
    -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/booth_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/booth_*.deb)
echo "== $deb ($(stat -c %s "$deb") bytes, sha256 $(sha256sum "$deb" | cut -c1-16)...)"
[ "$checks" = 1 ] || exit 0

desktop-file-validate packaging/org.boothshow.Booth.desktop packaging/booth-banner.desktop
echo "desktop-file-validate: the desktop entries are valid"
appstreamcli validate --no-net --strict "$build"/packaging/org.boothshow.Booth.metainfo.xml
# Lintian warns about running as root, which the check itself is not about.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
lintian --display-info --fail-on error,warning "$deb" >"$report" 2> >(grep -v "running with root privileges" >&2) || status=$?
cat "$report"
if grep -q "hardening-no-" "$report"; then
    echo "lintian: the binaries lack Debian's hardening" >&2
    exit 1
fi
[ "$status" = 0 ] || exit "$status"
echo "lintian: no errors, no warnings, no hardening tags"
