#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb), gone when the command ends:
#
#   scripts/with-display.sh <width>x<height> command...
#
# Xvfb picks a free display number itself and tells it once it takes clients. `xvfb-run -a`
# guessed the number from lock files instead, so two sessions starting together could take the
# same one; when the other session ended, this one's programs (the desktop's keyring prompt
# among them) lost their display.
set -euo pipefail
size="$1"
shift
ready="$(mktemp)"
# -noreset: otherwise the server starts afresh whenever its last client leaves and drops the
# clients connecting at that moment, so a program starting while a short one (xdotool) ended was
# refused the display.
Xvfb -displayfd 3 -noreset -screen 0 "${size}x24" -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$ready"' EXIT
for _ in $(seq 1 200); do
  [[ -s "$ready" ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number="$(head -n1 "$ready" | tr -d '[:space:]')"
if [[ -z "$number" ]]; then
  echo "with-display: Xvfb did not start" >&2
  exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
