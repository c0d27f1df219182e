#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (the real-window tests each on
# an X server or compositor of their own, beside each other). BOOTH_BUILD_DIR: the build folder
# (build/ unless set; one configured before keeps its build type).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
cd "${BOOTH_BUILD_DIR:-build}"
# Four tests per processor, of which one per processor at most keeps it busy (processors.json).
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$((4 * $(nproc)))"
