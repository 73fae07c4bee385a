#!/usr/bin/env bash
# The real program: the first start shows "main" with the embedded interface, whose script
# reaches the native side; a second start hands its arguments over the session bus and ends
# with status 0, while the first announces the deep link. Needs a display and a session bus.
#   binary_start_test.sh <path to tovrelin>
set -uo pipefail
BIN="$1"
ROOT="$(mktemp -d)"
FIRST_PID=""
cleanup() {
  if [[ -n "$FIRST_PID" ]]; then kill "$FIRST_PID" 2>/dev/null; wait "$FIRST_PID" 2>/dev/null; fi
  rm -rf "$ROOT"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- first start's output:"; cat "$ROOT/first.err"; exit 1; }

export HOME="$ROOT/home" XDG_DATA_HOME="$ROOT/data" XDG_CONFIG_HOME="$ROOT/config"
export XDG_CACHE_HOME="$ROOT/cache" TOVRELIN_TRACE=1
mkdir -p "$HOME"
# A profile whose first-run setup is done, so the start shows "main" rather than the setup window.
PROFILE="$XDG_DATA_HOME/${TOVRELIN_APP_ID:-app.tovrelin.Browser}"
mkdir -p "$PROFILE"
printf '{"bui_complete": true}' >"$PROFILE/settings.json"

wait_for() {  # wait_for <seconds> <fixed text>
  local deadline=$((SECONDS + $1))
  while ((SECONDS < deadline)); do
    grep -qF -- "$2" "$ROOT/first.err" && return 0
    kill -0 "$FIRST_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

"$BIN" >"$ROOT/first.out" 2>"$ROOT/first.err" &
FIRST_PID=$!
wait_for 60 "[TRACE] set-up done" || fail "the first start did not finish its set-up"
# The interface's own script calls a command as soon as it runs.
wait_for 60 "[TRACE] call " || fail "the interface never called the native side"

if command -v xdotool >/dev/null; then
  # Other tests may open and close windows on the same display meanwhile, which can make one
  # search fail half-way: look again for a while.
  WID=""
  for _ in $(seq 1 40); do
    WID="$(xdotool search --all --onlyvisible --pid "$FIRST_PID" --name '^Tovrelin$' 2>/dev/null | head -n1)"
    [[ -n "$WID" ]] && break
    sleep 0.25
  done
  [[ -n "$WID" ]] || fail "no visible window named Tovrelin"
  GEOMETRY="$(xdotool getwindowgeometry "$WID")"
  grep -q "Geometry: 1100x720" <<<"$GEOMETRY" || fail "unexpected geometry: $GEOMETRY"
fi

# The second start gets folders of its own: they must stay empty, as it writes nothing.
SECOND="$ROOT/second-home"
mkdir -p "$SECOND"
LINK='tovrelin://auth/callback?code=a%2Fb&state=x'
HOME="$SECOND" XDG_DATA_HOME="$SECOND/data" XDG_CONFIG_HOME="$SECOND/config" \
  XDG_CACHE_HOME="$SECOND/cache" timeout 30 "$BIN" "$LINK" >"$ROOT/second.out" 2>"$ROOT/second.err"
status=$?
[[ $status -eq 0 ]] || fail "the second start ended with $status: $(cat "$ROOT/second.err")"
grep -qF "[TRACE] handed over to the running instance" "$ROOT/second.err" ||
  fail "the second start did not hand over"
# The link is announced without its query: the sign-in's code never reaches the output.
wait_for 20 "[TRACE] second start: deep link tovrelin://auth/callback" ||
  fail "the first start did not announce the link"
! grep -qF "a%2Fb" "$ROOT/first.err" || fail "the sign-in code reached the output"
[[ -z "$(ls -A "$SECOND")" ]] || fail "the second start wrote files: $(find "$SECOND")"

timeout 30 "$BIN" "https://example.org/" >/dev/null 2>"$ROOT/third.err"
status=$?
[[ $status -eq 0 ]] || fail "the third start ended with $status"
wait_for 20 "[TRACE] second start: no deep link" || fail "an ordinary address was taken as a link"

kill -0 "$FIRST_PID" 2>/dev/null || fail "the first start ended"
echo "PASS"
