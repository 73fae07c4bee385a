#!/usr/bin/env bash
# The build a user gets has the test switches off: scripts/build.sh is configured here as
# scripts/run.sh calls it, and CMake with no options at all; the generated setting must read 0.
# The test build (scripts/build.sh --tests) has them on and lives in a folder of its own.
#   user_build_check.sh <source dir>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
expect() {
  local name="$1" value="$2"
  local values="$work/$name/generated/base/build_config_values.h"
  if ! grep -qx "#define TOVRELIN_TEST_BUILD $value" "$values"; then
    echo "FAIL: the $name build should have TOVRELIN_TEST_BUILD $value:"
    grep TOVRELIN_TEST_BUILD "$values"
    exit 1
  fi
}
configure() {
  local name="$1"
  shift
  "$@" >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; exit 1; }
}
configure default cmake -S "$src" -B "$work/default" -G Ninja -DTOVRELIN_BUILD_INTERFACE=OFF \
  -DTOVRELIN_TESTS=OFF -DTOVRELIN_BENCH=OFF
expect default 0

run_line="$(grep -E '^bash scripts/build\.sh' "$src/scripts/run.sh" || true)"
[[ -n "$run_line" ]] || { echo "FAIL: scripts/run.sh does not call scripts/build.sh"; exit 1; }
run_args="${run_line#bash scripts/build.sh}"
# shellcheck disable=SC2086
configure run env TOVRELIN_BUILD_DIR="$work/run" TOVRELIN_CONFIGURE_ONLY=1 \
  bash "$src/scripts/build.sh" $run_args -DTOVRELIN_BUILD_INTERFACE=OFF
expect run 0

configure tests env TOVRELIN_BUILD_DIR="$work/tests" TOVRELIN_CONFIGURE_ONLY=1 \
  bash "$src/scripts/build.sh" --tests -DTOVRELIN_BUILD_INTERFACE=OFF
expect tests 1

echo "the user's build has no test switches; the test build has them"
