/*
 * Reads and writes the closed-tab list as JSON. One file-level reader takes in each tab's reader,
 * so the first bad tab ends the loop and its error replaces the whole list. The list is neither
 * sorted nor cut to kClosedTabsCap in either direction.
 */
#include "store/closed_tab_records.h"

#include <utility>

#include "base/strict_json.h"

namespace tov::store {

namespace {
ClosedTab read_closed_tab(const Json& value, std::string path, JsonObjectReader& file) {
  JsonObjectReader r(value, std::move(path));
  ClosedTab t;
  t.url = r.text("url");
  t.title = r.text("title");
  t.index = r.u64("index");
  t.closed_at = r.u64("closed_at");
  t.favicon = r.optional_text("favicon");
  t.pinned = r.flag_or("pinned", false);
  // Handing the outcome to the file's reader lets the caller's loop stop at its next ok() test.
  file.absorb(r);
  return t;
}
}  // namespace

Result<std::vector<ClosedTab>> read_closed_tabs_file(std::string_view text) {
  auto document = parse_strict_json(text);
  if (!document) return document.error();
  JsonObjectReader file(*document);
  std::vector<ClosedTab> tabs;
  if (const Json* items = file.required_array("items")) {
    tabs.reserve(items->size());
    for (std::size_t i = 0; i < items->size() && file.ok(); ++i) {
      tabs.push_back(
          read_closed_tab((*items)[i], JsonObjectReader::element_path("items", i), file));
    }
  }
  // Checked before returning, since tabs may hold only the records read up to a fault.
  if (auto status = file.finish(); !status) return status.error();
  return tabs;
}

OrderedJson closed_tab_json(const ClosedTab& t) {
  OrderedJson j = OrderedJson::object();
  j["url"] = t.url;
  j["title"] = t.title;
  j["index"] = t.index;
  j["closed_at"] = t.closed_at;
  // A tab without an icon keeps the key, with null as its value.
  j["favicon"] = t.favicon ? OrderedJson(*t.favicon) : OrderedJson(nullptr);
  j["pinned"] = t.pinned;
  return j;
}

OrderedJson closed_tabs_json(const std::vector<ClosedTab>& tabs) {
  OrderedJson list = OrderedJson::array();
  for (const auto& t : tabs) list.push_back(closed_tab_json(t));
  return list;
}

std::string write_closed_tabs_file(const std::vector<ClosedTab>& items) {
  OrderedJson root = OrderedJson::object();
  root["items"] = closed_tabs_json(items);
  // Invalid UTF-8 is replaced, where the default handler would throw and lose the whole write.
  return root.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace tov::store
