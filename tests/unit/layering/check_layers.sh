#!/usr/bin/env bash
# Fails when a library includes a header of a layer above it, naming each such include by its
# file, line and included path. From the bottom: base, then the toolkit-free interfaces (core),
# then the subsystems, then the GTK shell (platform), then the application (app), which alone sees
# everything. The browser and the platform are each one library in folders by subject, layered
# in the order their CMakeLists.txt lists them (TOV_BROWSER_FOLDERS, TOV_PLATFORM_FOLDERS, the one
# place each order is written): a folder includes only itself and the folders listed before it.
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"
status=0

# The folders of the libraries built in folders by subject (the browser, the platform), from the
# bottom up, as their CMakeLists.txt lists them: rank["LIB/FOLDER"] and order["LIB"].
declare -A rank=() order=()
read_order() {
  local lib="$1" variable="$2" list="$src/$1/CMakeLists.txt" folders i dir folder
  read -r -a folders <<<"$(
    sed -n "/^set($variable/{:more; /)/!{N; b more}; p}" "$list" |
      sed "s/^set($variable//; s/).*//" | tr '\n' ' '
  )"
  if ((${#folders[@]} == 0)); then
    echo "$list lists no folders in $variable"
    exit 1
  fi
  order["$lib"]="${folders[*]}"
  for i in "${!folders[@]}"; do rank["$lib/${folders[$i]}"]=$i; done
  for dir in "$src/$lib"/*/; do
    folder="$(basename "$dir")"
    if [[ ! -v rank["$lib/$folder"] ]]; then
      echo "src/$lib/$folder is not in $variable of $list: its place among the folders of" \
        "$lib is not written"
      status=1
    fi
  done
}
read_order browser TOV_BROWSER_FOLDERS
read_order platform TOV_PLATFORM_FOLDERS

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
  if [[ -v order["$lib"] && "$where" == "$lib"/*/* && "$included" == "$lib"/*/* ]]; then
    from="${where#"$lib"/}"
    from="${from%%/*}"
    to="${included#"$lib"/}"
    to="${to%%/*}"
    if [[ -v rank["$lib/$from"] && -v rank["$lib/$to"] ]] &&
       ((rank["$lib/$to"] > rank["$lib/$from"])); then
      echo "$file:$line includes \"$included\": $lib/$to comes after $lib/$from" \
        "(a folder of $lib includes only the folders listed before it: ${order[$lib]})"
      status=1
    fi
  fi
done < <(find "$src" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
           xargs -0 grep -Hn '^#include "[a-z_]*/[^"]*"' |
           sed 's/^\([^:]*\):\([0-9]*\):#include "\([^"]*\)".*/\1:\2:\3/')
exit $status
