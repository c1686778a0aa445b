#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Arguments go to the game (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >&2
exec ./build/app/blessing "$@"
