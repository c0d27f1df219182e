#!/usr/bin/env bash
# The usual Release build (-O3) with the system's compiler into build-release/, and the unit
# tests run on it: what a user or a distribution that types the standard CMake line gets.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBOOTH_TESTS=ON -DBOOTH_BENCHMARKS=OFF \
    -DBOOTH_WERROR="${BOOTH_WERROR:-OFF}" >/dev/null
cmake --build build-release -j "$(nproc)"
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: build-release/tests/booth_tests --gtest_brief=1
