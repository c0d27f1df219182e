#!/usr/bin/env bash
# Builds the tests and the booth with clang under ThreadSanitizer into build-tsan/ and runs the
# threaded pieces: the tests of the HTTP server, the hall's link to its broker and its commands,
# the command core, and what hands work between threads; then the booth itself steered over
# D-Bus (tests/e2e/dbus_control.sh), whose snapshots are encoded on a worker thread. Qt is not
# built for ThreadSanitizer: races it reports inside Qt's and fontconfig's own libraries are
# left out (tests/sanitizers/tsan.supp), none of the program's. Any race reported in the
# program's code fails the step. Warnings are errors when BOOTH_WERROR=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh  # ccache when installed
flags="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    "${ccache_launcher[@]}" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DBOOTH_TESTS=ON -DBOOTH_BENCHMARKS=OFF -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}"
cmake --build build-tsan -j "$(nproc)" --target booth_tests booth
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp"
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: build-tsan/tests/booth_tests \
    --gtest_filter='ControlHttp*:HttpServerTest*:ShutOut*:Broker*:MqttLink*:HallCommands*:SameIdWatch*:Commanding*:BoundedWorker*:GuiThread*:PostedCalls*:Subscription*:ShowNews*'
# A race stops the booth (halt_on_error) and fails the test with it.
tests/e2e/dbus_control.sh build-tsan/booth
