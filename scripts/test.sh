#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test suite (headless when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
export TZ=UTC LANG=C.UTF-8
bash scripts/deps.sh
bash scripts/build.sh -DTOVRELIN_TESTS=ON
status=0

echo "== native unit tests"
(cd build && ctest --output-on-failure -LE gui -j "$(nproc)") || status=1

echo "== native tests with windows, session bus and keyring"
(cd build && bash ../scripts/with-session.sh ctest --output-on-failure -L gui -j 2) || status=1

echo "== interface tests"
(cd interface && npm test) || status=1
if grep -q '"test:components"' interface/package.json; then
  (cd interface && npm run test:components) || status=1
fi

if [[ -x fuzz/run.sh ]]; then
  echo "== fuzzers (short run)"
  bash fuzz/run.sh 20 || status=1
fi
exit $status
