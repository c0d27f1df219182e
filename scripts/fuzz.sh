#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on, no recovery) into build-fuzz/ and runs each from its seed corpus in fuzz/corpus/ for a
# bounded time: FUZZ_SECONDS each, 60 unless set, as many at once as there are processors. A
# crash fails the run and prints the input that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh  # ccache when installed
seconds=${FUZZ_SECONDS:-60}
sanitizers="address,undefined,float-cast-overflow"
# C (the generated Wayland protocol code) by clang too: one compiler's sanitizer runtimes.
flags="-fsanitize=fuzzer-no-link,$sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ccache_launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
    -DBOOTH_TESTS=OFF -DBOOTH_BENCHMARKS=OFF -DBOOTH_FUZZ=ON -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}"
cmake --build build-fuzz -j "$(nproc)" --target big5_fuzz text_fuzz banner_fuzz command_fuzz hall_fuzz http_fuzz

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One target's run; its report on standard output, its verdict in the exit code.
fuzz_target() {
    local target=$1 found artifacts status=0
    # The hall's messages are read bounded (a command at 8 KiB, a status at 64 KiB): its inputs
    # may grow past both, and deep enough to reach the nesting bound.
    local max_len=()
    [ "$target" = hall ] && max_len=(-max_len=131072)
    found=$(mktemp -d)
    artifacts=$(mktemp -d)
    echo "== ${target}_fuzz for ${seconds} s"
    if ! build-fuzz/fuzz/${target}_fuzz "${max_len[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$found" "fuzz/corpus/$target" 2>"$artifacts/log"; then
        status=1
        tail -60 "$artifacts/log"
        for input in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/leak-* "$artifacts"/oom-*; do
            [ -e "$input" ] || continue
            echo "-- reproducing input $(basename "$input") (hex):"
            od -A x -t x1z -v "$input"
        done
    else
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^Done" "$artifacts/log" || true
        echo "new inputs found: $(ls "$found" | wc -l)"
    fi
    rm -rf "$found" "$artifacts"
    return "$status"
}

# As many targets at once as there are processors, each for its full time on one of them; the
# reports in the targets' order.
targets=(big5 text banner command hall http)
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    { fuzz_target "$target" >"$reports/$target" 2>&1; echo $? >"$reports/$target.status"; } &
done
wait
status=0
for target in "${targets[@]}"; do
    cat "$reports/$target"
    [ "$(cat "$reports/$target.status" 2>/dev/null)" = 0 ] || status=1
done
exit "$status"
