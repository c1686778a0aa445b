#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file of the project (libraries, programs,
# tests, benchmarks) and fails on any finding. It reads the compile commands of its own build folder
# (./build-tidy or $BUILD_DIR), configured without precompiled headers so that clang reads each file as it is.
#
#   scripts/tidy.sh [FILE-REGEX]      default: every source of the project
#   JOBS=N  parallel clang-tidy runs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_TIDY=1 scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-tidy}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
# Only our own sources: the files the build generates (the cloud's embedded pictures) are left out.
files=${1:-"^$PWD/(ads|app|bench|cloud|config|core|engine|fx|host|online|panels|protocol|save|tests|tools|ui)/.*\.cpp$"}
log="$build_dir/tidy.log"
status=0
run-clang-tidy -p "$build_dir" -j "${JOBS:-$(nproc)}" -quiet "$files" >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^clang-tidy-[0-9]+ |^Running clang-tidy|^Enabled checks:' "$log" || true
if [ "$status" -ne 0 ]; then echo "clang-tidy: findings above (all output in $log)"; exit 1; fi
echo "clang-tidy: clean"
