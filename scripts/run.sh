#!/usr/bin/env bash
# Installs the dependencies, builds and starts the browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The build a user runs, in build/: no test switches, no test suites or benchmarks.
bash scripts/build.sh
exec ./build/src/app/exe/tovrelin "$@"
