#!/usr/bin/env bash
# Configures and builds into build/ (or BOOTH_BUILD_DIR): every target, or only those named
# (`scripts/build.sh booth` builds the program alone). A folder made here is RelWithDebInfo; one
# configured before keeps its build type and options (scripts/release.sh's build-release/, say).
# Compiles go through ccache when it is installed (scripts/ccache-env.sh).
# Usage: scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
build=${BOOTH_BUILD_DIR:-build}
first=()
[ -f "$build/CMakeCache.txt" ] || first=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S . -B "$build" "${first[@]}" "${ccache_launcher[@]}" -DBOOTH_TESTS=ON -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
