#!/usr/bin/env bash
# Every benchmark figure in one command, as medians:
#
#   bash bench/run.sh            (BENCH_RUNS=7 starts per figure; BUILD_DIR=build-bench)
#
# Builds what it needs, then measures the real browser against WebKitGTK's own MiniBrowser
# (Debian's libwebkit2gtk-4.1-0) run the same way in the same run as the floor: start-up cold
# and warm, memory with 1 and 10 tabs; then the in-process figures: command round trip,
# `tabs-changed` delivery with 100 tabs, profile load and save at the record caps. Windows open
# on Xvfb inside a private session bus (scripts/with-session.sh) when there is no display. The
# output is also kept in bench/results/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD_DIR:-build-bench}"
RUNS="${BENCH_RUNS:-7}"
MEMORY_RUNS="${BENCH_MEMORY_RUNS:-3}"

if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target tovrelin xwatch >/dev/null
optional_targets=(tabs_changed_bench bridge_bench store_bench session_bench browser_bench find_bench vault_bench)
for target in "${optional_targets[@]}"; do
  cmake --build "$BUILD" --target "$target" >/dev/null 2>&1 || echo "note: $target not built" >&2
done

MINIBROWSER="$(dpkg -L libwebkit2gtk-4.1-0 | grep '/webkit2gtk-4.1/MiniBrowser$' | head -n1)"
[[ -x "$MINIBROWSER" ]] || { echo "MiniBrowser not found in libwebkit2gtk-4.1-0" >&2; exit 1; }
APP_ID="$(sed -n 's/^TOVRELIN_APP_ID:STRING=//p' "$BUILD/CMakeCache.txt")"
session=(bash scripts/with-session.sh)
quiet() { grep -v -e dbus-daemon -e SpiRegistry -e RemoteInspector -e '^$' || true; }
mkdir -p bench/results
exec > >(tee "bench/results/run-$(date -u +%Y%m%dT%H%M%SZ).txt")

echo "Tovrelin $(git rev-parse --short HEAD 2>/dev/null || echo '?'), WebKitGTK $(pkg-config --modversion webkit2gtk-4.1)," \
  "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== The real program and the floor"
"${session[@]}" node bench/harness/realapp.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --minibrowser "$MINIBROWSER" --xwatch "$BUILD/bench/harness/xwatch" --runs "$RUNS" \
  --memory-runs "$MEMORY_RUNS" --app-id "${APP_ID:-app.tovrelin.Browser}" 2>&1 | quiet

run() {  # run <label> <binary> [with-session]
  local label="$1" binary="$2"
  [[ -x "$binary" ]] || { echo "($label: not built)"; return; }
  echo
  echo "== $label (MiniBrowser has no counterpart)"
  if [[ "${3:-}" == session ]]; then
    "${session[@]}" "$binary" 2>&1 | quiet
  else
    "$binary"
  fi
}
run "command round trip and event delivery" "$BUILD/bench/platform/bridge_bench" session
run "tabs-changed delivery" "$BUILD/bench/harness/tabs_changed_bench" session
run "profile load and save at the record caps" "$BUILD/bench/store/store_bench"
run "session save and read" "$BUILD/bench/app_shell/session_bench"
run "vault: item rows, unlock work and sealing" "$BUILD/bench/kofra/vault_bench"
run "tab list and address resolution" "$BUILD/bench/browser/browser_bench"
run "find in page on a large page" "$BUILD/bench/page_tools/find_bench" session
