#!/usr/bin/env bash
# Builds the programs and runs the main job: the driver print server serving
# TCP on port 9999 (arguments are passed on instead, e.g. ./run.sh -tcp -port 5000).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qx_ensure_packages "${QX_BUILD_PACKAGES[@]}"
qx_configure_and_build build -DQX_BUILD_TESTS=OFF
echo "Programs built in build/bin:"
ls -1 build/bin
exec scripts/serve.sh "$@"
