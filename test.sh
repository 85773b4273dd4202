#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
qx_ensure_packages "${QX_BUILD_PACKAGES[@]}" "${QX_TEST_PACKAGES[@]}"
qx_configure_and_build build -DQX_BUILD_TESTS=ON
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
