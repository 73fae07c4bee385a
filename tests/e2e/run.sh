#!/usr/bin/env bash
# Runs end-to-end journeys against a test build of the browser, driven through WebKitWebDriver:
#
#   tests/e2e/run.sh <path to tovrelin> [journey files...]   (default: every journey)
#
# Each run gets a session bus (and keyring) of its own, so the browser's single-instance name
# never meets the browser of another test running at the same time; without a display it runs
# under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ $# -lt 1 ]]; then
  echo "usage: $0 <path to tovrelin> [journey files...]" >&2
  exit 2
fi
TOVRELIN_BIN="$(realpath "$1")"
export TOVRELIN_BIN
shift
if [[ $# -eq 0 ]]; then set -- "$here"/journeys/*.test.mjs; fi
exec env -u TOV_IN_SESSION bash "$here/../../scripts/with-session.sh" \
  node --test-reporter=spec --test-concurrency=1 --test "$@"
