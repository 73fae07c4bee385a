#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked keyring, on Xvfb when there is
# no display. Tests that open windows or use the keyring run through this.
set -euo pipefail
if [[ "${TOV_IN_SESSION:-}" != 1 ]]; then
  export TOV_IN_SESSION=1
  # A runtime folder of the session's own: the accessibility bus and the keyring put their
  # sockets there, and without one every session on the machine would share one socket path in
  # ~/.cache, so a second session's bus would replace the first's under its running web views.
  XDG_RUNTIME_DIR="$(mktemp -d /tmp/tov-runtime.XXXXXX)"
  export XDG_RUNTIME_DIR
  # The session's bus starts only the services the tests mean to start (see its file); nested
  # buses of tests that need one of their own use the same file.
  TOV_TEST_BUS_CONFIG="$(cd "$(dirname "$0")/.." && pwd)/tests/session-bus/session.conf"
  export TOV_TEST_BUS_CONFIG
  trap 'bash "$(dirname "$0")/end-runtime.sh" "$XDG_RUNTIME_DIR"' EXIT
  # The shell whose end is the session's: killed outright it runs no trap (see below).
  export TOV_SESSION_OWNER=$$
  bus=(dbus-run-session --config-file="$TOV_TEST_BUS_CONFIG" --)
  status=0
  if [[ -z "${DISPLAY:-}" ]]; then
    bash "$(dirname "$0")/with-display.sh" 1600x1000 "${bus[@]}" "$0" "$@" || status=$?
  else
    "${bus[@]}" "$0" "$@" || status=$?
  fi
  exit "$status"
fi
# A throwaway keyring home keeps the user's real keyring out of tests.
export TOV_KEYRING_HOME="$(mktemp -d)"
HOME="$TOV_KEYRING_HOME" bash -c 'printf %s "tests-only-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1' || true
# The daemon claims its bus name a moment after it returns. A client that asks before then gets a
# second, bus-activated daemon on the real home whose locked keyring would prompt: wait for it.
for _ in $(seq 1 100); do
  owned="$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null || true)"
  [[ "$owned" == "(true,)" ]] && break
  sleep 0.05
done
# An accessibility bus of the session's own, named in the environment. The engine's web processes
# ask its registry for listeners as they start and wait up to 25 s for the answer. Left to the
# desktop's bus launcher, every session on one X display shares one pointer to "the" bus, a
# property of the display's root window that each launcher overwrites: the registry daemon
# that one session's bus started read another session's address, claimed its name there, and
# the first session's bus waited for it for 120 s while its first window never came up (the
# first journeys of a run start side by side on one display). A registry started by this bus
# (on demand, when a web process first asks for it) inherits the address, as do the browser
# and its web processes.
export AT_SPI_BUS_ADDRESS="unix:path=${XDG_RUNTIME_DIR:-$TOV_KEYRING_HOME}/a11y-bus"
a11y_pid="$(dbus-daemon --config-file=/usr/share/defaults/at-spi2/accessibility.conf --fork \
  --print-pid --address="$AT_SPI_BUS_ADDRESS" 2>/dev/null || true)"
[[ -n "$a11y_pid" ]] || echo "with-session: the accessibility bus did not start" >&2
# Named in the runtime folder too, for end-runtime.sh when this shell does not get to end it.
[[ -n "$a11y_pid" && -n "${XDG_RUNTIME_DIR:-}" ]] && printf '%s\n' "$a11y_pid" >"$XDG_RUNTIME_DIR/a11y-bus.pid"
# A silent sound output of the session's own: a sound server with one null sink, on a socket in
# the session's runtime folder, named in the environment. The engine plays through GStreamer's
# automatic output, which otherwise takes whatever this machine has: a card, a desktop's sound
# server, or a stand-in of its own once every output it probes has failed, so whether and when
# a page's sound played (and the engine said so) depended on the machine. Its home and client
# settings are the session's too: nothing of it lands in the user's home, and no client starts
# a server of the machine's when this one is gone.
sound_dir="${XDG_RUNTIME_DIR:-$TOV_KEYRING_HOME}/sound"
mkdir -p "$sound_dir/home"
printf 'autospawn = no\n' >"$sound_dir/client.conf"
export PULSE_CLIENTCONFIG="$sound_dir/client.conf"
export PULSE_SERVER="unix:$sound_dir/native"
HOME="$sound_dir/home" PULSE_RUNTIME_PATH="$sound_dir" pulseaudio --daemonize=no --use-pid-file=yes \
  --exit-idle-time=-1 --realtime=no --high-priority=no --log-target=stderr --log-level=error -n \
  -L "module-null-sink sink_name=silent" \
  -L "module-native-protocol-unix socket=$sound_dir/native auth-anonymous=1 auth-cookie-enabled=0" \
  </dev/null >/dev/null &
sound_pid=$!
# Tests start right away: wait until the server answers (or has ended).
for _ in $(seq 1 600); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$sound_pid" 2>/dev/null || break
  sleep 0.05
done
pactl info >/dev/null 2>&1 || echo "with-session: the sound server did not start" >&2
# The session ends with the shell that started it, whose trap ends the runtime folder and the
# sound server with it (end-runtime.sh, from the server's pid file). A shell killed outright runs
# no trap, and the sound server, which leaves on no signal but its own (a hang-up of the whole
# group leaves it running), would outlive the session: a watchdog, in a session of its own so
# that no signal to this one's group ends it first, does the trap's work once that shell has
# gone. After an orderly end it finds the work done.
if [[ -n "${TOV_SESSION_OWNER:-}" && -n "${XDG_RUNTIME_DIR:-}" ]]; then
  setsid bash -c 'tail --pid="$1" -f /dev/null 2>/dev/null; exec bash "$2" "$3"' session-watchdog \
    "$TOV_SESSION_OWNER" "$(cd "$(dirname "$0")" && pwd)/end-runtime.sh" "$XDG_RUNTIME_DIR" \
    </dev/null >/dev/null 2>&1 &
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export NO_AT_BRIDGE=1
# The accessibility bus (its registry leaves when it goes) and the sound server are ended here,
# or by end-runtime.sh from their pid files when this shell did not get this far.
status=0
"$@" || status=$?
[[ -n "$a11y_pid" ]] && { kill "$a11y_pid" 2>/dev/null || true; }
kill "$sound_pid" 2>/dev/null || true
wait "$sound_pid" 2>/dev/null || true
exit "$status"
