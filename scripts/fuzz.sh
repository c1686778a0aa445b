#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer and the address and undefined-behaviour sanitizers
# into ./build-fuzz (or $BUILD_DIR) and runs each for SECONDS (default 30), starting from its seed corpus in
# fuzz/corpus/<target>. Prints inputs run, time and findings per target; the status is 1 when a target found
# something (the input that did it is in <build dir>/findings/<target>/).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: templates tables codecs settings script cloud_answers
#                                              cloud_requests cloud_framing (default: all)
#   JOBS=N  build jobs (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_CLANG=1 scripts/install-deps.sh

seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(templates tables codecs settings script cloud_answers cloud_requests cloud_framing)
build_dir=${BUILD_DIR:-build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLESSING_FUZZ=ON -DBLESSING_TESTS=OFF -DBLESSING_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
status=0
for t in "${targets[@]}"; do
  work="$build_dir/corpus/$t" findings="$build_dir/findings/$t"
  mkdir -p "$work" "$findings"
  log="$build_dir/fuzz-$t.log"
  # The committed seeds stay as they are; new inputs go to the working corpus.
  set +e
  "$build_dir/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "$seconds")
  found=$(find "$findings" -type f | wc -l)
  echo "fuzz $t: $runs inputs in ${took}s, findings: $found"
  if [ $rc -ne 0 ] || [ "$found" -gt 0 ]; then
    status=1
    grep -m1 -E 'ERROR: |runtime error|SUMMARY' "$log" || true
  fi
done
exit $status
