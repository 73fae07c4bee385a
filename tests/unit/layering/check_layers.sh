#!/usr/bin/env bash
# Fails when a library includes a header of a layer above it. From the bottom: base, then the
# toolkit-free interfaces (core), then the subsystems, then the GTK shell (platform), then the
# application (app), which alone sees everything. The browser is one library in folders by
# subject; only its command tables are checked as a layer of their own.
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"
status=0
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
  done < <(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp' | sort)
exit $status
