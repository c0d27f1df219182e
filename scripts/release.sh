#!/usr/bin/env bash
# The usual Release build (-O3) with the system's compiler into build-release/, and the unit
# tests run on it: what a user or a distribution that types the standard CMake line gets.
# Through ccache when installed (scripts/ccache-env.sh). The folder serves the test command too:
# BOOTH_BUILD_DIR=build-release ./test.sh runs the whole suite on it without building again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release "${ccache_launcher[@]}" -DBOOTH_TESTS=ON -DBOOTH_BENCHMARKS=OFF \
    -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}" >/dev/null
cmake --build build-release -j "$(nproc)"
# --build-only: CI runs the tests on this folder in its last step, the test command.
[ "${1:-}" = --build-only ] && exit 0
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: build-release/tests/booth_tests --gtest_brief=1
