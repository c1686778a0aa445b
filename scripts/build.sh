#!/usr/bin/env bash
# Installs what is missing, then configures and builds into ./build (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
flags=(-G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo})
if [ "${CI:-}" = true ]; then flags+=(-DBLESSING_WERROR=ON); fi
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" "${flags[@]}" "$@"
elif [ $# -gt 0 ] || [ "${CI:-}" = true ]; then
  cmake -S . -B "$build_dir" "${flags[@]}" "$@" >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)"
