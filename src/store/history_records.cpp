/*
 * Converts history entries to and from JSON text. On reading, every array element gets its own
 * reader, whose outcome is folded into the file's reader, so one bad entry refuses the whole text.
 */
#include "store/history_records.h"

#include "base/strict_json.h"

namespace tov::store {

namespace {
// Address, title and visit time are required. The other members fall back to 0, an empty text or
// none, so entries lacking them still load.
HistoryEntry read_entry(const Json& value, std::string path, JsonObjectReader& file) {
  JsonObjectReader r(value, std::move(path));
  HistoryEntry e;
  e.url = r.text("url");
  e.title = r.text("title");
  e.visited_at = r.u64("visited_at");
  e.visit_id = r.u64_or("visit_id", 0);
  e.journey_id = r.u64_or("journey_id", 0);
  e.predecessor_id = r.optional_u64("predecessor_id");
  e.window_id = r.text_or("window_id", "");
  e.tab_id = r.text_or("tab_id", "");
  // Hands a failure in this entry to the file's reader, where the loop's ok() test stops on it.
  file.absorb(r);
  return e;
}
}  // namespace

Result<std::vector<HistoryEntry>> read_history_file(std::string_view text) {
  auto document = parse_strict_json(text);
  if (!document) return document.error();
  JsonObjectReader file(*document);
  std::vector<HistoryEntry> entries;
  if (const Json* items = file.required_array("entries")) {
    entries.reserve(items->size());
    for (std::size_t i = 0; i < items->size() && file.ok(); ++i) {
      entries.push_back(
          read_entry((*items)[i], JsonObjectReader::element_path("entries", i), file));
    }
  }
  // Checked before the entries are returned, so a partly read list never reaches the caller.
  if (auto status = file.finish(); !status) return status.error();
  return entries;
}

OrderedJson history_entry_json(const HistoryEntry& e) {
  OrderedJson j = OrderedJson::object();
  j["url"] = e.url;
  j["title"] = e.title;
  j["visited_at"] = e.visited_at;
  j["visit_id"] = e.visit_id;
  j["journey_id"] = e.journey_id;
  j["predecessor_id"] = e.predecessor_id ? OrderedJson(*e.predecessor_id) : OrderedJson(nullptr);
  j["window_id"] = e.window_id;
  j["tab_id"] = e.tab_id;
  return j;
}

OrderedJson history_entries_json(const std::vector<HistoryEntry>& entries) {
  OrderedJson list = OrderedJson::array();
  for (const auto& e : entries) list.push_back(history_entry_json(e));
  return list;
}

std::string write_history_file(const std::vector<HistoryEntry>& entries) {
  OrderedJson root = OrderedJson::object();
  root["entries"] = history_entries_json(entries);
  // An indent of -1 gives one compact line. Invalid UTF-8 is replaced, where the default handler
  // would throw.
  return root.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace tov::store
