#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests and benchmarks), and opens the
# booth window.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "booth: a graphical display is needed (DISPLAY is not set); run it on a desktop or under Xvfb." >&2
  exit 1
fi
scripts/install-deps.sh
scripts/build.sh booth booth-record booth-hall
exec build/booth
