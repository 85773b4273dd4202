#!/usr/bin/env bash
# Builds the programs and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qx_ensure_packages "${QX_BUILD_PACKAGES[@]}"
qx_configure_and_build build -DQX_BUILD_TESTS=OFF
echo "Programs built in build/bin:"
ls -1 build/bin 2>/dev/null || echo "(none yet)"
