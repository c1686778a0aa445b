#!/usr/bin/env bash
# Installs what is missing, builds and starts the game. Arguments go to the game (try --help); without a
# display, add --headless. The build goes to ./build, or to $BUILD_DIR. The game runs in the directory the
# script was started from, so relative paths (--script, --screenshot-dir, ./screenshots) mean what they say.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && scripts/build.sh >&2)
build_dir=${BUILD_DIR:-build}
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac
exec "$build_dir/app/blessing" "$@"
