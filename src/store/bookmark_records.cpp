/*
 * Turns the text of the bookmarks file into records and records back into JSON. While reading, one
 * top-level reader takes in each record's own reader, so a bad record ends the loops and refuses
 * the whole file. While writing, the list functions build on the single-record ones, which keeps
 * the stored form and the answered form the same. Ids and positions are taken as they stand,
 * without sorting or repair.
 */
#include "store/bookmark_records.h"

#include <optional>

#include "base/strict_json.h"

namespace tov::store {

namespace {

Bookmark read_bookmark(JsonObjectReader& r) {
  Bookmark b;
  b.id = r.u64("id");
  b.url = r.text("url");
  b.title = r.text("title");
  b.added_at = r.u64("added_at");
  b.folder = r.optional_u64("folder");
  // Records that fall back to 0 share a position; sort_bookmarks then orders them by id.
  b.position = r.u64_or("position", 0);
  return b;
}

BookmarkFolder read_folder(JsonObjectReader& r) {
  BookmarkFolder f;
  f.id = r.u64("id");
  f.name = r.text("name");
  f.parent = r.optional_u64("parent");
  f.added_at = r.u64("added_at");
  f.position = r.u64_or("position", 0);
  return f;
}

}  // namespace

std::optional<BookmarksFile> read_bookmarks_file(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return std::nullopt;
  JsonObjectReader top(*parsed);

  BookmarksFile file;
  file.next_id = top.u64("next_id");
  // A null pointer only skips the loop; whether the file is refused is decided by the ok() test
  // after both lists.
  if (const Json* items = top.required_array("items")) {
    file.items.reserve(items->size());
    // Testing ok() before each element means nothing after the first bad record is read.
    for (std::size_t i = 0; i < items->size() && top.ok(); ++i) {
      JsonObjectReader r((*items)[i], JsonObjectReader::element_path("items", i));
      file.items.push_back(read_bookmark(r));
      top.absorb(r);
    }
  }
  if (const Json* folders = top.array("folders")) {
    file.folders.reserve(folders->size());
    for (std::size_t i = 0; i < folders->size() && top.ok(); ++i) {
      JsonObjectReader r((*folders)[i], JsonObjectReader::element_path("folders", i));
      file.folders.push_back(read_folder(r));
      top.absorb(r);
    }
  }
  // Needed even after the loops, because a bad record only ends its loop and leaves a partly
  // filled file, which is dropped here.
  if (!top.ok()) return std::nullopt;
  return file;
}

OrderedJson bookmark_json(const Bookmark& b) {
  OrderedJson j = OrderedJson::object();
  // Keys are written in the order they are first assigned, so moving a line changes the stored
  // text.
  j["id"] = b.id;
  j["url"] = b.url;
  j["title"] = b.title;
  j["added_at"] = b.added_at;
  j["folder"] = json_or_null(b.folder);
  j["position"] = b.position;
  return j;
}

OrderedJson bookmark_folder_json(const BookmarkFolder& f) {
  OrderedJson j = OrderedJson::object();
  j["id"] = f.id;
  j["name"] = f.name;
  j["parent"] = json_or_null(f.parent);
  j["added_at"] = f.added_at;
  j["position"] = f.position;
  return j;
}

OrderedJson bookmarks_json(const std::vector<Bookmark>& bookmarks) {
  OrderedJson list = OrderedJson::array();
  for (const auto& b : bookmarks) list.push_back(bookmark_json(b));
  return list;
}

OrderedJson bookmark_folders_json(const std::vector<BookmarkFolder>& folders) {
  OrderedJson list = OrderedJson::array();
  for (const auto& f : folders) list.push_back(bookmark_folder_json(f));
  return list;
}

std::string write_bookmarks_file(const BookmarksFile& file) {
  OrderedJson j = OrderedJson::object();
  j["next_id"] = file.next_id;
  j["items"] = bookmarks_json(file.items);
  j["folders"] = bookmark_folders_json(file.folders);
  // Texts set through commands are valid UTF-8; replacing keeps a stray byte from ever
  // costing the user the whole file.
  return j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace tov::store
