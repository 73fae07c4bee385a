/*
 * Builds the JSON the interface reads about tabs and windows. A tab's object nests its target and
 * autofill fields, and the tab list is then dumped to text in one place. These builders work on
 * the data they are given and take no lock, so a list living in the shared state must be copied or
 * kept locked by the caller. The two functions that take the whole state lock its parts
 * themselves, one at a time, and must not be called with those locks held.
 */
#include "browser/model/tab_json.h"

#include <algorithm>

namespace tov::browser {

namespace {

// The operating system this program was built for.
constexpr std::string_view build_platform() {
#if defined(__linux__)
  return "linux";
#elif defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "other";
#endif
}

}  // namespace

// The "kind" word tells the reader which other keys to expect: an address, a route, or an address
// with a reason.
OrderedJson target_to_json(const TabTarget& target) {
  OrderedJson json = OrderedJson::object();
  if (const auto* web = std::get_if<WebTarget>(&target)) {
    json["kind"] = "web";
    json["url"] = web->url;
  } else if (const auto* internal = std::get_if<InternalTarget>(&target)) {
    json["kind"] = "internal";
    json["route"] = std::string(route_word(internal->route));
  } else if (const auto* notfound = std::get_if<NotFoundTarget>(&target)) {
    json["kind"] = "notfound";
    json["route"] = notfound->route;
  } else {
    // The last branch takes whatever the tests above left over; a new alternative in the variant
    // needs its own branch, or this get throws.
    const auto& failed = std::get<FailedTarget>(target);
    json["kind"] = "failed";
    json["url"] = failed.url;
    json["reason"] = std::string(failure_word(failed.reason));
  }
  return json;
}

OrderedJson autofill_to_json(const std::vector<AutofillField>& fields) {
  OrderedJson list = OrderedJson::array();
  for (const auto& field : fields) {
    OrderedJson item = OrderedJson::object();
    item["kind"] = field.kind;
    item["type"] = field.type;
    item["name"] = field.name;
    list.push_back(std::move(item));
  }
  return list;
}

// Keys come out in the order they are assigned here, so moving a line changes the wire form. The
// optional fields keep their key even when empty, which gives each tab the same set of keys.
OrderedJson tab_to_json(const Tab& tab) {
  OrderedJson json = OrderedJson::object();
  json["id"] = tab.id;
  json["label"] = tab.label;
  json["title"] = tab.title;
  json["url"] = tab.url;
  json["active"] = tab.active;
  json["loading"] = tab.loading;
  json["target"] = target_to_json(tab.target);
  json["favicon"] = json_or_null(tab.favicon);
  json["pdf"] = tab.pdf;
  json["pinned"] = tab.pinned;
  json["audio"] = tab.audio;
  json["muted"] = tab.muted;
  json["autofill"] = autofill_to_json(tab.autofill);
  json["group_id"] = json_or_null(tab.group_id);
  json["group_name"] = json_or_null(tab.group_name);
  json["group_color"] = json_or_null(tab.group_color);
  json["group_collapsed"] = tab.group_collapsed;
  return json;
}

OrderedJson tabs_to_ordered_json(const std::vector<Tab>& tabs) {
  OrderedJson list = OrderedJson::array();
  for (const auto& tab : tabs) list.push_back(tab_to_json(tab));
  return list;
}

std::string compact_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string tabs_to_json(const std::vector<Tab>& tabs) {
  return compact_text(tabs_to_ordered_json(tabs));
}

OrderedJson open_tabs_json(BrowserState& state) {
  // Labels are copied out so that the manager's lock is released at the end of the block, before
  // the windows lock is taken.
  std::vector<std::string> ephemeral;
  {
    auto manager = state.window_manager.lock();
    for (const auto& entry : manager->entries) {
      if (is_ephemeral(entry.kind)) ephemeral.push_back(entry.label);
    }
  }
  OrderedJson list = OrderedJson::array();
  auto windows = state.windows.lock();
  std::uint64_t index = 0;
  for (const auto& window : *windows) {
    const bool is_private =
        std::find(ephemeral.begin(), ephemeral.end(), window.label) != ephemeral.end();
    for (const auto& tab : window.tabs) {
      OrderedJson item = OrderedJson::object();
      item["id"] = tab.id;
      item["window"] = window.label;
      item["windowIsPrivate"] = is_private;
      item["title"] = tab.title;
      item["url"] = tab.url;
      item["active"] = tab.active;
      item["pinned"] = tab.pinned;
      item["audio"] = tab.audio;
      item["muted"] = tab.muted;
      item["windowIndex"] = index;
      list.push_back(std::move(item));
    }
    // Windows without tabs are counted too: if the second of three windows is empty, the listed
    // tabs carry the indexes 0 and 2.
    ++index;
  }
  return list;
}

OrderedJson window_info_json(BrowserState& state, std::string_view window_label) {
  // These defaults are the answer for a label with no entry: normal, full and not private.
  WindowKind kind = WindowKind::Normal;
  ChromeStyle chrome = ChromeStyle::Full;
  bool is_private = false;
  {
    auto manager = state.window_manager.lock();
    if (const WindowEntry* entry = manager->find_entry(window_label)) {
      // The entry pointer leads into the manager's own list, so its values are copied while the
      // lock is held.
      kind = entry->kind;
      chrome = entry->chrome;
      is_private = manager->entry_is_private(*entry);
    }
  }
  OrderedJson json = OrderedJson::object();
  json["kind"] = std::string(kind_word(kind));
  json["chrome"] = std::string(chrome_word(chrome));
  json["isPrivate"] = is_private;
  json["platform"] = std::string(build_platform());
  return json;
}

}  // namespace tov::browser
