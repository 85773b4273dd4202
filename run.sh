#!/usr/bin/env bash
# Builds the programs and runs the main job: the driver print server on its
# built-in defaults (arguments are passed on, e.g. ./run.sh -tcp -port 9999).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qx_ensure_packages "${QX_BUILD_PACKAGES[@]}"
qx_configure_and_build build -DQX_BUILD_TESTS=OFF
echo "Programs built in build/bin:"
ls -1 build/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
echo "Starting the print server (qxs_gdi); stop it with Ctrl+C."
exec build/bin/qxs_gdi "$@"
