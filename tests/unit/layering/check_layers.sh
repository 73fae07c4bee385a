#!/usr/bin/env bash
# Fails when a library includes a header of a layer above it, naming each such include by its
# file, line and included path. From the bottom: base, then the toolkit-free interfaces (core),
# then the subsystems, then the GTK shell (platform), then the application (app), which alone sees
# everything. The browser is one library in folders by subject, layered in the order its
# CMakeLists.txt lists them (TOV_BROWSER_FOLDERS, the one place that order is written): a folder
# includes only itself and the folders listed before it.
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"
status=0

# The browser's folders from the bottom up, as src/browser/CMakeLists.txt lists them.
browser_list="$src/browser/CMakeLists.txt"
read -r -a browser_order <<<"$(
  sed -n '/^set(TOV_BROWSER_FOLDERS/,/)/p' "$browser_list" |
    sed 's/^set(TOV_BROWSER_FOLDERS//; s/).*//' | tr '\n' ' '
)"
if ((${#browser_order[@]} == 0)); then
  echo "$browser_list lists no browser folders in TOV_BROWSER_FOLDERS"
  exit 1
fi
declare -A browser_rank=()
for i in "${!browser_order[@]}"; do browser_rank["${browser_order[$i]}"]=$i; done
for dir in "$src"/browser/*/; do
  folder="$(basename "$dir")"
  if [[ ! -v browser_rank["$folder"] ]]; then
    echo "src/browser/$folder is not in TOV_BROWSER_FOLDERS of $browser_list: its place among" \
      "the browser's folders is not written"
    status=1
  fi
done

# Which top folders of src a library may include: "*" any but app, "subsystem" any but app and
# platform, or a list.
allowed_for() {
  case "$1" in
    base) allowed="base" ;;
    core) allowed="base core" ;;
    platform) allowed="*" ;;  # builds what the subsystems' models ask for; never includes app
    app) allowed="*" ;;
    *) allowed="subsystem" ;;
  esac
}

# Every include of a header by its path from src, as FILE:LINE:PATH, read in one pass.
while IFS=: read -r file line included; do
  where="${file#"$src"/}"
  lib="${where%%/*}"
  allowed_for "$lib"
  dir="${included%%/*}"
  ok=0
  case "$allowed" in
    "*") [[ "$dir" != app || "$lib" == app ]] && ok=1 ;;
    subsystem) [[ "$dir" != app && "$dir" != platform ]] && ok=1 ;;
    *) for a in $allowed; do [[ "$dir" == "$a" ]] && ok=1; done ;;
  esac
  if ((ok == 0)); then
    echo "$file:$line includes \"$included\", a layer above $lib"
    status=1
  fi
  if [[ "$lib" == browser && "$where" == browser/*/* && "$included" == browser/*/* ]]; then
    from="${where#browser/}"
    from="${from%%/*}"
    to="${included#browser/}"
    to="${to%%/*}"
    if [[ -v browser_rank["$from"] && -v browser_rank["$to"] ]] &&
       ((browser_rank["$to"] > browser_rank["$from"])); then
      echo "$file:$line includes \"$included\": browser/$to comes after browser/$from" \
        "(a folder of the browser includes only the folders listed before it:" \
        "${browser_order[*]})"
      status=1
    fi
  fi
done < <(find "$src" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
           xargs -0 grep -Hn '^#include "[a-z_]*/[^"]*"' |
           sed 's/^\([^:]*\):\([0-9]*\):#include "\([^"]*\)".*/\1:\2:\3/')
exit $status
