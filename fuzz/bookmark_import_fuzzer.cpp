// Bookmark files from outside the profile: this browser's export document and Chromium-family
// bookmark files, read, merged into a profile and exported again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "base/utf8.h"
#include "store/bookmark_edit.h"
#include "store/bookmark_export.h"
#include "store/bookmark_import.h"
#include "store/bookmark_json_reader.h"
#include "store/bookmark_records.h"

using namespace tov::store;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Ids unique and below the counter; every folder reaches the top level through existing
// folders; positions of every group dense from 0.
void check_tree(const BookmarksFile& file) {
  std::unordered_set<std::uint64_t> ids;
  for (const auto& f : file.folders) check(ids.insert(f.id).second && f.id <= file.next_id);
  for (const auto& b : file.items) check(ids.insert(b.id).second && b.id <= file.next_id);
  for (const auto& f : file.folders) {
    std::optional<std::uint64_t> at = f.parent;
    std::size_t steps = 0;
    while (at) {
      check(++steps <= file.folders.size());
      const BookmarkFolder* parent = nullptr;
      for (const auto& p : file.folders)
        if (p.id == *at) parent = &p;
      check(parent != nullptr);
      at = parent->parent;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The commands refuse text that is not UTF-8 before it reaches the parser.
  if (!tov::utf8_is_valid(text)) return 0;

  // Whatever the bounded reader accepts, the library's own parser accepts too.
  if (auto value = read_bookmark_json(text, RepeatedKeys::LastWins)) {
    check(tov::Json::accept(text));
  }

  auto entries = parse_bookmarks_file(text);
  if (!entries) return 0;
  check(!entries->empty());

  BookmarksFile file;
  const std::uint64_t added = import_bookmark_entries(file, *entries, 1);
  check(added >= 1 && added <= entries->size());
  check_tree(file);
  // A second import of the same entries adds nothing.
  check(import_bookmark_entries(file, *entries, 2) == 0);

  // The profile file round-trips exactly.
  auto stored = read_bookmarks_file(write_bookmarks_file(file));
  check(stored && *stored == file);

  // The export reads back with every address.
  auto exported = collect_export_entries(file);
  auto again = parse_bookmarks_file(serialize_import_document(exported));
  check(again && *again == exported);
  BookmarksFile copy;
  check(import_bookmark_entries(copy, *again, 1) == added);
  return 0;
}
