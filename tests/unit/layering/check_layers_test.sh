#!/usr/bin/env bash
# The layering check on copies of the source tree, each with one include that breaks the order:
# the check fails and names that include by file, line and path, and nothing else.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="${1:?usage: check_layers_test.sh SRC_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME FILE LINE INCLUDE EXPECTED: FILE (relative to src) gets `#include "INCLUDE"` as its
# line LINE; the check must fail with the one line EXPECTED (and the order it was held to).
check() {
  local name="$1" file="$2" line="$3" include="$4" expected="$5"
  rm -rf "$work/src"
  cp -r "$src" "$work/src"
  sed -i "${line}i #include \"$include\"" "$work/src/$file"
  local out rc=0
  out="$(bash "$here/check_layers.sh" "$work/src")" || rc=$?
  expected="${expected//@/$work/src/}"
  if ((rc == 0)); then
    echo "FAIL $name: the check passed"
    failures=$((failures + 1))
  elif [[ "${out%% (a folder of *}" != "$expected" ]]; then
    printf 'FAIL %s: the check said\n%s\ninstead of\n%s\n' "$name" "$out" "$expected"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

check "keys includes page_tools" browser/keys/shortcut_keys.cpp 2 \
  browser/page_tools/find_in_page.h \
  "@browser/keys/shortcut_keys.cpp:2 includes \"browser/page_tools/find_in_page.h\": browser/page_tools comes after browser/keys"
check "model includes commands" browser/model/layout.h 3 browser/commands/browser_commands.h \
  "@browser/model/layout.h:3 includes \"browser/commands/browser_commands.h\": browser/commands comes after browser/model"
check "ground includes the shell" platform/ground/trace.cpp 2 platform/shell/shell_app.h \
  "@platform/ground/trace.cpp:2 includes \"platform/shell/shell_app.h\": platform/shell comes after platform/ground"
check "desktop includes pages" platform/desktop/single_instance.h 3 platform/pages/page_host.h \
  "@platform/desktop/single_instance.h:3 includes \"platform/pages/page_host.h\": platform/pages comes after platform/desktop"
check "store includes platform" store/store.h 3 platform/shell/shell_app.h \
  "@store/store.h:3 includes \"platform/shell/shell_app.h\", a layer above store"

# A folder whose place is not written fails, whatever it includes.
unlisted() {
  local lib="$1" variable="$2"
  rm -rf "$work/src"
  cp -r "$src" "$work/src"
  mkdir "$work/src/$lib/extra"
  printf '#pragma once\n' >"$work/src/$lib/extra/extra.h"
  local out rc=0
  out="$(bash "$here/check_layers.sh" "$work/src")" || rc=$?
  if ((rc == 0)) || [[ "$out" != "src/$lib/extra is not in $variable"* ]]; then
    printf 'FAIL an unlisted folder of %s: %s\n' "$lib" "$out"
    failures=$((failures + 1))
  else
    echo "ok an unlisted folder of $lib"
  fi
}
unlisted browser TOV_BROWSER_FOLDERS
unlisted platform TOV_PLATFORM_FOLDERS

((failures == 0))
