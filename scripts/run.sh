#!/usr/bin/env bash
# Installs the dependencies, builds and starts the browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The build a user runs: no test switches, and no test suites or benchmarks to build.
bash scripts/build.sh -DTOVRELIN_TEST_BUILD=OFF -DTOVRELIN_TESTS=OFF -DTOVRELIN_BENCH=OFF
exec ./build/src/app/exe/tovrelin "$@"
