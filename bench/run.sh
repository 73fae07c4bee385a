#!/usr/bin/env bash
# Every benchmark figure in one command, as medians:
#
#   bash bench/run.sh            (BENCH_RUNS=7 starts per figure; BUILD_DIR=build-bench)
#
# Builds what it needs, then measures the real browser against WebKitGTK's own MiniBrowser
# (Debian's libwebkit2gtk-4.1-0) and GNOME Web (Debian's epiphany-browser, on the same WebKitGTK)
# run the same way in the same run: start-up cold and warm (the window mapped, drawn, the first
# tab's page loaded), memory with 1 and 10 tabs, what a second window adds; then the main thread
# while browsing with the history at its cap (its disk syncs and renames, its longest passes);
# then a stored session of 150 tabs in 3 windows restored (the window's first answer, the
# longest main-loop pass, memory); then what hostile icons (a 20000 x 20000 PNG, an SVG embedding
# one, a GIF with a 20000 x 20000 frame) cost the browser's own process over three loads each;
# then how long the login chooser takes to come after a click on a login field and the login to
# be filled after Return in it, and how soon a key typed before a page came reaches it once drawn
# and Escape gives up a slow page, on a quiet machine and with every core busy;
# then the in-process figures: command round trip, `tabs-changed` delivery with 100 tabs, profile
# load and save at the record caps. Windows open on Xvfb inside a private session bus
# (scripts/with-session.sh) when there is no display. The output is also kept in bench/results/.
#
# BENCH_BEFORE_BIN=<an earlier build's tovrelin> adds that build's second-window and restore
# figures;
# BENCH_DISABLE_DMABUF=1 runs every browser with WebKitGTK's shared-memory renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${BUILD_DIR:-build-bench}"
RUNS="${BENCH_RUNS:-7}"
MEMORY_RUNS="${BENCH_MEMORY_RUNS:-3}"

# Everything the browser builds with (the interface's packages among them), as the README's two
# commands install it; then what the benchmark needs beyond that: the second reference browser,
# and strace for the main thread's system calls.
bash scripts/deps.sh
BENCH_PACKAGES=(epiphany-browser strace)
missing=()
for p in "${BENCH_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "the benchmark needs these Debian packages: ${missing[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRELIN_TEST_BUILD=ON >/dev/null
fi
cmake --build "$BUILD" --target tovrelin xwatch >/dev/null
optional_targets=(tabs_changed_bench held_keys_bench bridge_bench store_bench bookmark_change_bench session_bench browser_bench find_bench vault_bench fill_proof_bench)
for target in "${optional_targets[@]}"; do
  cmake --build "$BUILD" --target "$target" >/dev/null 2>&1 || echo "note: $target not built" >&2
done

MINIBROWSER="$(dpkg -L libwebkit2gtk-4.1-0 | grep '/webkit2gtk-4.1/MiniBrowser$' | head -n1)"
[[ -x "$MINIBROWSER" ]] || { echo "MiniBrowser not found in libwebkit2gtk-4.1-0" >&2; exit 1; }
EPIPHANY="$(command -v epiphany || command -v epiphany-browser || true)"
[[ -x "$EPIPHANY" ]] || { echo "epiphany not found (Debian's epiphany-browser)" >&2; exit 1; }
APP_ID="$(sed -n 's/^TOVRELIN_APP_ID:STRING=//p' "$BUILD/CMakeCache.txt")"
session=(bash scripts/with-session.sh)
quiet() { grep -v -e dbus-daemon -e SpiRegistry -e RemoteInspector -e '^$' || true; }
mkdir -p bench/results
exec > >(tee "bench/results/run-$(date -u +%Y%m%dT%H%M%SZ).txt")

echo "Tovrelin $(git rev-parse --short HEAD 2>/dev/null || echo '?'), WebKitGTK $(pkg-config --modversion webkit2gtk-4.1)," \
  "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== The real program, MiniBrowser and Epiphany"
before=()
[[ -n "${BENCH_BEFORE_BIN:-}" ]] && before=(--tovrelin-before "$BENCH_BEFORE_BIN")
"${session[@]}" node bench/harness/realapp.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --minibrowser "$MINIBROWSER" --epiphany "$EPIPHANY" --xwatch "$BUILD/bench/harness/xwatch" \
  --runs "$RUNS" --memory-runs "$MEMORY_RUNS" --app-id "${APP_ID:-app.tovrelin.Browser}" \
  "${before[@]}" 2>&1 | quiet

echo
echo "== The main thread while browsing"
"${session[@]}" node bench/harness/mainthread.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --xwatch "$BUILD/bench/harness/xwatch" --app-id "${APP_ID:-app.tovrelin.Browser}" 2>&1 | quiet

echo
echo "== Restoring a big session"
"${session[@]}" node bench/harness/restore.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --app-id "${APP_ID:-app.tovrelin.Browser}" "${before[@]}" 2>&1 | quiet

echo
echo "== Hostile site icons: a 20000 x 20000 PNG, an SVG embedding one, a GIF with a 20000 x 20000 frame"
"${session[@]}" node bench/harness/icon_memory.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --app-id "${APP_ID:-app.tovrelin.Browser}" 2>&1 | quiet

echo
echo "== The login chooser: from the user's click on a login field to the chooser, from Return to the filled login"
"${session[@]}" node bench/harness/chooser_latency.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --app-id "${APP_ID:-app.tovrelin.Browser}" 2>&1 | quiet
echo "== The same with every core busy"
"${session[@]}" node bench/harness/chooser_latency.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --app-id "${APP_ID:-app.tovrelin.Browser}" --busy 2>&1 | quiet

echo
echo "== Held input: from a page's first drawing to a key typed before it, from Escape to a slow page given up"
"${session[@]}" node bench/harness/held_input_latency.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --app-id "${APP_ID:-app.tovrelin.Browser}" 2>&1 | quiet
echo "== The same with every core busy"
"${session[@]}" node bench/harness/held_input_latency.mjs --tovrelin "$BUILD/src/app/exe/tovrelin" \
  --app-id "${APP_ID:-app.tovrelin.Browser}" --busy 2>&1 | quiet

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
run "held keys reaching the address field" "$BUILD/bench/harness/held_keys_bench" session
run "profile load and save at the record caps" "$BUILD/bench/store/store_bench"
run "a bookmark change with a large list" "$BUILD/bench/bookmarks/bookmark_change_bench"
run "session save and read" "$BUILD/bench/app_shell/session_bench"
run "vault: item rows, unlock work and sealing" "$BUILD/bench/kofra/vault_bench"
run "tab list and address resolution" "$BUILD/bench/browser/browser_bench"
run "find in page on a large page" "$BUILD/bench/page_tools/find_bench" session
run "proving a fill: text written into the login fields shows in the rendering" "$BUILD/bench/platform/fill_proof_bench" session
