#!/usr/bin/env bash
# Fails when a library includes a header of a layer above it. From the bottom: base, then the
# toolkit-free interfaces (core), then the subsystems, then the GTK shell (platform), then the
# application (app), which alone sees everything. The browser is one library in folders by
# subject: its command tables are checked as a layer of their own, and its folders include each
# other one way only (no folder includes one that includes it back, however far round).
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"
status=0
declare -A browser_edges=()    # "from to" -> 1, between two folders of the browser
declare -A browser_example=()  # "from to" -> one include that makes the edge
allowed_for() {
  case "$1" in
    base) echo "base" ;;
    core) echo "base core" ;;
    platform) echo "*" ;;  # builds what the subsystems' models ask for; never includes app
    app) echo "*" ;;
    *) echo "subsystem" ;;
  esac
}
while IFS= read -r file; do
  lib="${file#"$src"/}"
  lib="${lib%%/*}"
  allowed="$(allowed_for "$lib")"
  while IFS= read -r included; do
    dir="${included%%/*}"
    ok=0
    case "$allowed" in
      "*") [[ "$dir" != app || "$lib" == app ]] && ok=1 ;;
      subsystem) [[ "$dir" != app && "$dir" != platform ]] && ok=1 ;;
      *) for a in $allowed; do [[ "$dir" == "$a" ]] && ok=1; done ;;
    esac
    if ((ok == 0)); then
      echo "$file includes \"$included\", a layer above $lib"
      status=1
    fi
    # Inside the browser, the command tables (browser/commands) sit above every other folder: they
    # register what the others do, and none of the others reaches up to them.
    if [[ "$lib" == browser && "$included" == browser/commands/* &&
          "${file#"$src"/browser/}" != commands/* ]]; then
      echo "$file includes \"$included\", the browser's command tables above its folders"
      status=1
    fi
    if [[ "$lib" == browser && "$included" == browser/*/* ]]; then
      from="${file#"$src"/browser/}"
      from="${from%%/*}"
      to="${included#browser/}"
      to="${to%%/*}"
      if [[ "$from" != "$to" ]]; then
        browser_edges["$from $to"]=1
        [[ -v browser_example["$from $to"] ]] ||
          browser_example["$from $to"]="$file includes \"$included\""
      fi
    fi
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp' | sort)

# The folders of the browser reached from `1` through their includes, one a line.
reached_from() {
  local -A seen=()
  local queue=("$1") at edge
  while ((${#queue[@]})); do
    at="${queue[0]}"
    queue=("${queue[@]:1}")
    for edge in "${!browser_edges[@]}"; do
      if [[ "${edge%% *}" == "$at" && ! -v seen["${edge#* }"] ]]; then
        seen["${edge#* }"]=1
        queue+=("${edge#* }")
      fi
    done
  done
  printf '%s\n' "${!seen[@]}"
}
# An include from one folder to another that reaches back to the first closes a cycle.
for edge in $(printf '%s\n' "${!browser_edges[@]}" | tr ' ' ':' | sort); do
  from="${edge%%:*}"
  to="${edge#*:}"
  if reached_from "$to" | grep -qx "$from"; then
    echo "${browser_example["$from $to"]}, but browser/$to leads back to browser/$from" \
      "(the browser's folders include each other one way only)"
    status=1
  fi
done
exit $status
