/*
 * Turns the stored settings into the one JSON object the interface reads, and adjusts two setter
 * arguments before they are stored. browser_settings fetches each value from the Store separately,
 * then adds the zoom limits and the option lists, so that the interface can build its controls
 * from the answer alone. A change made on another thread in between may therefore show in only
 * part of a view.
 */
#include "store/settings_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/utf8.h"
#include "store/store.h"

namespace tov::store {

namespace {
// Keeps the options in the order written; the value is the name for the program, the label the
// text for the person.
OrderedJson choices(std::initializer_list<std::pair<const char*, const char*>> list) {
  OrderedJson out = OrderedJson::array();
  for (const auto& [value, label] : list) {
    OrderedJson choice = OrderedJson::object();
    choice["value"] = value;
    choice["label"] = label;
    out.push_back(std::move(choice));
  }
  return out;
}
}  // namespace

OrderedJson browser_settings(Store& store) {
  OrderedJson view = OrderedJson::object();
  view["searchEngine"] = search_engine_name(store.search_engine());
  view["startup"] = startup_name(store.startup());
  view["chromeBehaviour"] = chrome_behaviour_name(
      store.settings_value([](const SettingsFile& s) { return s.chrome_behaviour; }));
  auto homepage = store.homepage();
  // A missing homepage is sent as null, so the key is present either way.
  view["homepage"] = homepage ? OrderedJson(*homepage) : OrderedJson(nullptr);
  view["defaultZoom"] = store.default_zoom();
  view["newTabRecents"] =
      store.settings_value([](const SettingsFile& s) { return s.new_tab_recents; });
  view["showBookmarksBar"] =
      store.settings_value([](const SettingsFile& s) { return s.show_bookmarks_bar; });
  view["memorySaver"] = store.memory_saver();
  view["energySaver"] = store.energy_saver();
  view["autofill"] = store.autofill();
  view["passwordSaveOffers"] =
      store.settings_value([](const SettingsFile& s) { return s.password_save_offers; });
  view["zoomMin"] = kZoomMin;
  view["zoomMax"] = kZoomMax;
  view["searchEngines"] = choices(
      {{"google", "Google"}, {"duckDuckGo", "DuckDuckGo"}, {"bing", "Bing"}, {"brave", "Brave"}});
  view["startupOptions"] =
      choices({{"restore", "Reopen previous tabs"}, {"newTab", "New Tab page"}});
  view["chromeOptions"] =
      choices({{"always", "Always visible"}, {"autoHide", "Hide until pointer reaches top"}});
  return view;
}

double clamp_default_zoom(double zoom) {
  // Tested first because a NaN cannot be ordered against the limits. Infinity also gives 1.0 here,
  // not the upper limit 5.0.
  if (!std::isfinite(zoom)) return 1.0;
  return std::clamp(zoom, kZoomMin, kZoomMax);
}

std::optional<std::string> normalize_homepage(std::optional<std::string> homepage) {
  if (homepage && trim_white_space(*homepage).empty()) return std::nullopt;
  return homepage;
}

}  // namespace tov::store
