#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
# The window tests run under Xvfb, which the install step brings along.
WITH_XVFB=${WITH_XVFB:-1} scripts/build.sh
cd "${BUILD_DIR:-build}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --output-on-failure -j "$(nproc)" --timeout 600
