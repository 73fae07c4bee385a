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
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  if [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- "$0" "$@"
  else
    dbus-run-session -- "$0" "$@"
  fi
  exit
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
# The accessibility bus and its registry, up before anything starts, as a desktop session has
# them from login. Each web process of the engine asks the registry for its listeners as it
# starts and waits up to 25 s for the answer; left to be started on demand by the first web
# process (through its sandbox's bus proxy), the registry's start (a bus launcher, a bus, the
# registry daemon and its X connection) took longer than that on a fresh machine, whose first
# window of the run never came up.
a11y_bus="$(gdbus call --session --timeout 120 --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress 2>/dev/null | sed -n "s/^('\(.*\)',)$/\1/p" || true)"
if [[ -z "$a11y_bus" ]] || ! gdbus call --address "$a11y_bus" --timeout 120 \
  --dest org.a11y.atspi.Registry --object-path /org/a11y/atspi/registry \
  --method org.a11y.atspi.Registry.GetRegisteredEvents >/dev/null 2>&1; then
  echo "with-session: the accessibility registry did not start" >&2
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export NO_AT_BRIDGE=1
exec "$@"
