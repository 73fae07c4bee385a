#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test suite (headless when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=UTC LANG=C.UTF-8
started=$SECONDS
bash scripts/deps.sh
echo "== dependencies: $((SECONDS - started)) s"
started=$SECONDS
# The test build has a folder of its own (build-test/), so the user's build/ stays as it is.
bash scripts/build.sh --tests
echo "== build: $((SECONDS - started)) s"

passed=0
failed=0
suite() {
  local name="$1"
  shift
  echo "== $name"
  local started=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== FAILED: $name"
  fi
  echo "== $name: $((SECONDS - started)) s"
}

suite "native unit tests" bash -c 'cd build-test && ctest --output-on-failure -LE gui -j "$(nproc)"'
suite "native tests with windows, session bus and keyring" \
  bash -c 'cd build-test && bash ../scripts/with-session.sh ctest --output-on-failure -L gui -j 2'
suite "interface logic tests" bash -c 'cd interface && npm test'
suite "interface component tests" bash -c 'cd interface && npm run test:components'
# The fuzzers talk a lot: keep their output in a file and show its end only when they fail.
fuzz_log="$(mktemp)"
suite "bookmark import fuzzers (short run)" \
  bash -c "bash fuzz/run.sh 20 >'$fuzz_log' 2>&1 || { tail -60 '$fuzz_log'; exit 1; }"

echo "suites: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
