#!/usr/bin/env bash
# Ends a test session's runtime folder: unmounts whatever was mounted inside it (a file system
# a desktop service mounted there would keep it from being removed), then removes it.
#
#   scripts/end-runtime.sh <folder>
set -uo pipefail
folder="${1:?folder}"
[[ -d "$folder" ]] || exit 0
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
