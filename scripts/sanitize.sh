#!/usr/bin/env bash
# Builds everything in Release (-O3) with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (float to int overflow included, no recovery) into build-sanitize/,
# and runs the whole suite there. Warnings are errors when BOOTH_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh  # ccache when installed
sanitizers="address,undefined,float-cast-overflow"
# C (the generated Wayland protocol code) is built by clang with the same flags: with gcc, the
# link would also take gcc's own sanitizer runtimes, which clang's refuse to run beside.
flags="-fsanitize=$sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release "${ccache_launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
    -DBOOTH_TESTS=ON -DBOOTH_BENCHMARKS=OFF -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}"
cmake --build build-sanitize -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
QT_QPA_PLATFORM=offscreen build-sanitize/tests/booth_tests
