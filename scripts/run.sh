#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Arguments go to the game (try --help); without a
# display, add --headless. The build goes to ./build, or to $BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
exec "./${BUILD_DIR:-build}/app/blessing" "$@"
