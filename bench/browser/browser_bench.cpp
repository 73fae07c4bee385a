// Medians of the browser model's hot paths: the tab list sent on every tab change (snapshot and
// serialization of a 60-tab window) and resolving a typed address.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "browser/model/browser_state.h"
#include "browser/model/tab_json.h"
#include "browser/model/address_resolver.h"
#include "support/timing.h"

// Fills one window of a fresh state with 60 tabs, then times three closures in turn and prints
// their medians. Each closure adds to one byte counter that the exit code reads, so the measured
// results count as used and the optimizer cannot simply drop them.
int main() {
  using tov::bench::median_us;
  using namespace tov::browser;
  BrowserState state;
  {
    // Held only to the end of this block, so the timed snapshots run after the fill has let go of
    // the windows.
    auto windows = state.windows.lock();
    auto& tabs = window_record(*windows, "main").tabs;
    for (int i = 1; i <= 60; ++i) {
      Tab tab;
      tab.id = tab.label = "tab-" + std::to_string(i);
      tab.url = "https://example.com/articles/" + std::to_string(i) + "?ref=home#section";
      tab.title = "An article with a reasonably long title, number " + std::to_string(i);
      tab.target = WebTarget{tab.url};
      tab.entries = {tab.target};
      tab.pinned = i <= 3;
      tabs.push_back(std::move(tab));
    }
  }
  std::size_t bytes = 0;
  const double snapshot =
      median_us(21, 200, [&] { bytes += window_tabs_snapshot(state, "main").size(); });
  // Takes the snapshot again inside the timing, so the cost of the JSON alone is this figure minus
  // the one before.
  const double serialize = median_us(
      21, 200, [&] { bytes += tabs_to_json(window_tabs_snapshot(state, "main")).size(); });
  const char* inputs[] = {"example.com/path", "three word search", "tovrelin://history",
                          "https://www.example.org/a/b?c=d"};
  std::size_t n = 0;
  // The counter runs on between calls: calls 0 to 4 take inputs 0, 1, 2, 3, 0, so the median
  // blends all four kinds of input.
  const double resolve = median_us(21, 2000, [&] {
    auto r = resolve_address(inputs[n++ % 4]);
    bytes += r.index();
  });
  std::printf("tab list of 60 tabs: snapshot %.1f us, snapshot + JSON %.1f us (%zu bytes)\n",
              snapshot, serialize, tabs_to_json(window_tabs_snapshot(state, "main")).size());
  std::printf("resolve_address: %.2f us per typed address (median)\n", resolve);
  return bytes == 0;
}
