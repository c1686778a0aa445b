#!/usr/bin/env bash
# Fuzzes the cloud service's request handling, then its request framing, with clang's libFuzzer (address and
# undefined-behaviour sanitizers on) for a bounded time each: FUZZ_SECONDS (default 60). The committed seeds
# are in cloud/fuzz/corpus and cloud/fuzz/head_corpus; what the runs find is kept in build-fuzz/corpus and
# build-fuzz/head_corpus, a crash in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
out=${FUZZ_DIR:-build-fuzz}
mkdir -p "$out/corpus" "$out/head_corpus"
for tool in clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz-cloud: needs $tool (Debian's clang)" >&2; exit 2; }
done
cmake -DDIR="$PWD/cloud/pictures" -DOUT="$PWD/$out/EmbeddedPictures.cpp" -P cloud/EmbedPictures.cmake
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.
       -DBLESSING_ASSETS_DIR="\"$PWD/assets\"" $(pkg-config --cflags libmicrohttpd libpq))
clang++ "${flags[@]}" cloud/*.cpp "$out/EmbeddedPictures.cpp" cloud/fuzz/request_fuzz.cpp -o "$out/request_fuzz" \
  $(pkg-config --libs libmicrohttpd libpq) -lsqlite3 -lcrypto -lspdlog -lfmt -lpthread
clang++ "${flags[@]}" cloud/HttpParser.cpp cloud/fuzz/head_fuzz.cpp -o "$out/head_fuzz"
echo "fuzzing the request handling for ${seconds}s"
cd "$out"
./request_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  corpus ../cloud/fuzz/corpus
echo "fuzzing the request framing for ${seconds}s"
./head_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  head_corpus ../cloud/fuzz/head_corpus
