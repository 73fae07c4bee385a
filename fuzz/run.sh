#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a while.
#   fuzz/run.sh [seconds per target, default 60] [build folder, default build-fuzz]
# Findings (crash-*, timeout-*, oom-*) are written to <build folder>/findings/<target>/.
set -eu

seconds="${1:-60}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${2:-$repo/build-fuzz}"
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

extra=""
# Until the top-level CMakeLists.txt adds this folder itself, attach it after project().
if ! grep -q "add_subdirectory(fuzz)" "$repo/CMakeLists.txt"; then
  extra="-DCMAKE_PROJECT_INCLUDE=$repo/fuzz/attach.cmake"
fi

cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DTOVRELIN_FUZZ=ON -DTOVRELIN_TESTS=OFF -DTOVRELIN_BENCH=OFF $extra >/dev/null

targets="bookmark_import_fuzzer bookmarks_record_fuzzer kofra_readers_fuzzer"
cmake --build "$build" --target $targets

for target in $targets; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  # Seeds: the repository's own fixtures for the target (never overwritten by the run).
  seeds="$repo/fuzz/seeds/$target"
  echo "== $target: ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -dict="$repo/fuzz/json.dict" -artifact_prefix="$findings/" \
    "$corpus" "$seeds"
done
