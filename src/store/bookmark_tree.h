#pragma once

// Orderings and repairs of the bookmark tree: the orders every reader uses, the pass that
// turns any folder list into a tree hanging from the top level with dense positions, and
// folder paths ("Work/Reading").

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/bookmark_records.h"

namespace tov::store {

// Stable: top level first, then by folder id; then position; then id.
void sort_bookmarks(std::vector<Bookmark>& bookmarks);
// The same with the parent in place of the folder.
void sort_bookmark_folders(std::vector<BookmarkFolder>& folders);

// Repairs the folder list into a tree from the top level (unreached folders, such as those
// on a cycle of parents or under a missing parent, move to the top level) and renumbers every
// group of folders and of bookmarks 0, 1, 2, ... Linear apart from the sorts; ends on any
// input, repeated ids included.
void normalize_bookmarks(BookmarksFile& file);

// What `repair_bookmark_ids` changed.
struct IdRepair {
  std::size_t renumbered = 0;  // records that took a new id
  bool raised_next_id = false;
  bool changed() const { return renumbered > 0 || raised_next_id; }
};

// Makes every id unique and `next_id` the largest handed out, for a damaged or hand-edited
// file: bookmarks and folders draw on one counter, so an id stands for one record of either
// kind. Folders keep their ids first (bookmarks and folders point at them), then the first
// record of a repeated id keeps it and the others take new ids above every id in the file.
IdRepair repair_bookmark_ids(BookmarksFile& file);

// The names from the top level down to the folder, joined with "/"; none when an id on the
// way names no folder or the parents form a cycle.
std::optional<std::string> folder_path(const std::vector<BookmarkFolder>& folders,
                                       std::uint64_t id);

// Folder paths of many folders at once: the id lookup is built once and each asked path is
// kept, so exporting many bookmarks of few folders walks each chain once.
class FolderPaths {
 public:
  explicit FolderPaths(const std::vector<BookmarkFolder>& folders);
  const std::optional<std::string>& path_of(std::uint64_t id);

 private:
  const std::vector<BookmarkFolder>& m_folders;
  std::unordered_map<std::uint64_t, std::size_t> m_first_by_id;
  std::unordered_map<std::uint64_t, std::optional<std::string>> m_memo;
};

}  // namespace tov::store
