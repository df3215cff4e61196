#!/usr/bin/env bash
# Builds the libFuzzer target for the TIFF loader with clang (ASan + UBSan, no Qt) and runs it for
# a bounded time on the committed seed corpus. Fails on any crash, leak or sanitizer report.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS]      (defaults: build/fuzz, 60)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/fuzz}
seconds=${2:-60}
mkdir -p "$dir/corpus" "$dir/artifacts"

sources=(imaging/*.cpp platform/AtomicFile.cpp tests/fuzz/LoadTiffBitmapFuzzer.cpp)
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
       -Iimaging -Iplatform)
# Compiles what changed since the last build, as many at a time as there are cores.
mkdir -p "$dir/obj"
cores=$(nproc)
objects=()
pids=()
for source in "${sources[@]}"; do
  object="$dir/obj/${source//\//_}.o"
  objects+=("$object")
  if [ ! -e "$object" ] || [ "$source" -nt "$object" ] || [ -n "$(find imaging platform -name '*.h' -newer "$object")" ]; then
    if ((${#pids[@]} >= cores)); then
      wait "${pids[0]}"
      pids=("${pids[@]:1}")
    fi
    rm -f "$object"
    clang++ "${flags[@]}" -c "$source" -o "$object" &
    pids+=($!)
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
clang++ "${flags[@]}" "${objects[@]}" -ltiff -ljpeg -lpng -lz -lgif -pthread -o "$dir/tiff_fuzzer"

# New inputs go to the build folder's corpus; the committed seeds are only read.
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$dir/tiff_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$dir/artifacts/" "$dir/corpus" tests/fuzz/corpus
