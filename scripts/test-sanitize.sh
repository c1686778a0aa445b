#!/usr/bin/env bash
# Builds every target with the address and undefined-behaviour sanitizers into ./build-asan (or $BUILD_DIR)
# and runs every test there; ends with ctest's summary. Arguments go to ctest (e.g. -R ads).
# JOBS=N limits the build and the test run to N jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-asan}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLESSING_SANITIZE=ON >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"
# A finding ends the test that met it; the report names the file and line.
# The system libraries are built without frame pointers, so the fast unwinder loses the frames between
# an allocation inside them and our code, and a suppression of scripts/lsan.supp then matches only now and
# then; the full unwinder sees every frame (the suite takes about twice as long). Not for a window on a
# software GL driver: its code generator's unwind tables make the full unwinder deadlock on itself.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$build_dir"
if [ $# -gt 0 ]; then
  exec ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900 "$@"
fi
# The window tests draw through a software GL driver in the test process: they take the fast unwinder, and no
# leak check, since the driver's allocations then have no frames for a suppression to match.
ASAN_OPTIONS=detect_leaks=0:fast_unwind_on_malloc=1 ctest --output-on-failure --timeout 900 -R '^WindowTest\.'
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900 -E '^WindowTest\.'
