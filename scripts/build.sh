#!/usr/bin/env bash
# Configures and builds the browser. The two builds live in folders of their own, so making one
# never reconfigures the other:
#
#   scripts/build.sh            the build a user runs, in build/: no test switches, no test suites
#   scripts/build.sh --tests    the test build with every suite, in build-test/
#
# Further arguments go to CMake. TOVRELIN_BUILD_DIR names another folder;
# TOVRELIN_CONFIGURE_ONLY=1 stops after configuring.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == --tests ]]; then
  shift
  dir=build-test
  options=(-DTOVRELIN_TESTS=ON -DTOVRELIN_TEST_BUILD=ON)
else
  dir=build
  options=(-DTOVRELIN_TEST_BUILD=OFF -DTOVRELIN_TESTS=OFF -DTOVRELIN_BENCH=OFF)
fi
dir="${TOVRELIN_BUILD_DIR:-$dir}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@"
[[ "${TOVRELIN_CONFIGURE_ONLY:-}" == 1 ]] && exit 0
cmake --build "$dir" --parallel "$(nproc)"
