// bookmarks.json as it may be found on disk (hand-edited, or written by an older or broken
// build): the strict reader, the writer, and the edits that walk the folder tree must end and
// keep the tree sound on any file the reader accepts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/bookmark_edit.h"
#include "store/bookmark_records.h"
#include "store/bookmark_tree.h"

using namespace tov::store;

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = read_bookmarks_file(text);
  if (!file) return 0;
  auto again = read_bookmarks_file(write_bookmarks_file(*file));
  check(again && *again == *file);

  // Repeated ids and cycles of parents must not hang or lose records.
  BookmarksFile repaired = *file;
  normalize_bookmarks(repaired);
  check(repaired.folders.size() == file->folders.size());
  check(repaired.items.size() == file->items.size());

  for (const auto& folder : file->folders) {
    BookmarksFile moved = *file;
    move_bookmark_folder(moved, folder.id, file->folders.front().id);
    BookmarksFile deleted = *file;
    delete_bookmark_folder(deleted, folder.id);
    check(deleted.folders.size() + 1 == file->folders.size());
    (void)folder_path(file->folders, folder.id);
  }
  for (const auto& bookmark : file->items) {
    BookmarksFile reordered = *file;
    reorder_bookmark(reordered, bookmark.id, bookmark.position % (file->items.size() + 2));
  }
  return 0;
}
