#!/usr/bin/env bash
# Builds everything in Release (-O3) with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (float to int overflow included, no recovery) into build-sanitize/,
# and runs the whole suite there, in one shard per core. Warnings are errors when BOOTH_WERROR=ON.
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
# The suite in one shard per core, side by side (the tests already run beside each other under
# ctest); each shard's output follows, and any shard's failure fails the run.
shards=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((shard = 0; shard < shards; shard++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard QT_QPA_PLATFORM=offscreen \
        build-sanitize/tests/booth_tests --gtest_brief=1 >"$logs/$shard" 2>&1 &
    pids+=($!)
done
status=0
for ((shard = 0; shard < shards; shard++)); do
    code=0
    wait "${pids[$shard]}" || code=$?
    echo "== shard $((shard + 1)) of $shards: exit code $code"
    cat "$logs/$shard"
    [ "$code" = 0 ] || status=1
done
exit "$status"
