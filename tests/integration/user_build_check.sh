#!/usr/bin/env bash
# The build a user gets by default has the test switches off: it is configured here with the
# options scripts/run.sh passes and with none at all, and the generated setting must read 0.
#   user_build_check.sh <source dir>
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
check() {
  local name="$1"
  shift
  cmake -S "$src" -B "$work/$name" -G Ninja -DTOVRELIN_BUILD_INTERFACE=OFF "$@" >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log"; exit 1; }
  local values="$work/$name/generated/base/build_config_values.h"
  if ! grep -qx '#define TOVRELIN_TEST_BUILD 0' "$values"; then
    echo "FAIL: the $name build has test switches on:"
    grep TOVRELIN_TEST_BUILD "$values"
    exit 1
  fi
}
check default -DTOVRELIN_TESTS=OFF -DTOVRELIN_BENCH=OFF
run_flags="$(sed -n 's/^bash scripts\/build.sh //p' "$src/scripts/run.sh")"
[[ -n "$run_flags" ]] || { echo "FAIL: scripts/run.sh does not call scripts/build.sh"; exit 1; }
# shellcheck disable=SC2086
check run $run_flags
echo "the user's build has no test switches"
