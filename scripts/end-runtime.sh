#!/usr/bin/env bash
# Ends a test session's runtime folder: ends the session's sound server and accessibility bus if
# they still run,
# unmounts whatever was mounted inside it (a file system a desktop service mounted there would
# keep it from being removed), then removes it.
#
#   scripts/end-runtime.sh <folder>
set -uo pipefail
folder="${1:?folder}"
[[ -d "$folder" ]] || exit 0
# The session's sound server, when the session did not end it: the pid its file names, only
# while that process is still the sound server (the number may have gone to another by now).
if [[ -f "$folder/sound/pid" ]]; then
  pid="$(tr -dc 0-9 <"$folder/sound/pid")"
  if [[ -n "$pid" && "$(cat "/proc/$pid/comm" 2>/dev/null)" == pulseaudio ]]; then
    kill "$pid" 2>/dev/null
  fi
fi
# The session's accessibility bus, likewise: only while that process is still the bus daemon
# listening in this folder (its registry leaves with it).
if [[ -f "$folder/a11y-bus.pid" ]]; then
  pid="$(tr -dc 0-9 <"$folder/a11y-bus.pid")"
  if [[ -n "$pid" ]] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$folder/a11y-bus"; then
    kill "$pid" 2>/dev/null
  fi
fi
# Deepest first, so a mount inside another comes off before it.
while read -r _ point _; do
  case "$point" in
    "$folder" | "$folder"/*) echo "$point" ;;
  esac
done </proc/self/mounts | sort -r | while read -r point; do
  fusermount3 -u -z "$point" 2>/dev/null || fusermount -u -z "$point" 2>/dev/null ||
    umount -l "$point" 2>/dev/null || echo "end-runtime: could not unmount $point" >&2
done
rm -rf "$folder" || { echo "end-runtime: could not remove $folder" >&2; exit 1; }
