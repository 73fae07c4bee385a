#pragma once

// The changes the bookmark commands make to the bookmarks part, free of locks, files and
// events: each takes the part (held locked by the caller) and tells whether it changed it.
// Texts that the commands trim arrive trimmed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/bookmark_import.h"
#include "store/bookmark_records.h"

namespace tov::store {

enum class Outcome { Unchanged, Changed };

struct AddedBookmark {
  Bookmark record;
  Outcome outcome;  // Unchanged: the address was already saved and `record` is that bookmark
};

AddedBookmark add_bookmark(BookmarksFile& file, std::string url, std::string title,
                           std::optional<std::uint64_t> folder, std::uint64_t now);
Outcome remove_bookmark(BookmarksFile& file, std::uint64_t id);
Outcome rename_bookmark(BookmarksFile& file, std::uint64_t id, std::string_view title);
Outcome set_bookmark_url(BookmarksFile& file, std::uint64_t id, std::string_view url,
                         std::uint64_t now);
Outcome move_bookmark(BookmarksFile& file, std::uint64_t id, std::optional<std::uint64_t> folder);
// `index` is a drop slot among the bookmarks of the bookmark's own folder (0..n).
Outcome reorder_bookmark(BookmarksFile& file, std::uint64_t id, std::uint64_t index);

// `name` is the raw name: it is trimmed, cut to 120 characters, "New folder" when blank.
BookmarkFolder create_bookmark_folder(BookmarksFile& file, std::string_view name,
                                      std::optional<std::uint64_t> parent, std::uint64_t now);
Outcome rename_bookmark_folder(BookmarksFile& file, std::uint64_t id, std::string_view name);
// Deletes one folder; its subfolders and bookmarks move up to its parent.
Outcome delete_bookmark_folder(BookmarksFile& file, std::uint64_t id);
Outcome move_bookmark_folder(BookmarksFile& file, std::uint64_t id,
                             std::optional<std::uint64_t> parent);

// Adds the entries, creating the folders their paths name, skipping addresses already saved;
// then repairs the tree. Returns the number of bookmarks added. Linear in the entries and the
// part (hash lookups), apart from the sorts of the repair.
std::uint64_t import_bookmark_entries(BookmarksFile& file, const std::vector<ImportEntry>& entries,
                                      std::uint64_t now);

// Every bookmark in export form, in stored order.
std::vector<ImportEntry> collect_export_entries(const BookmarksFile& file);

inline constexpr std::string_view kNewFolderName = "New folder";
// Folder names are cut to this many characters when a folder is created or imported.
inline constexpr std::size_t kFolderNameChars = 120;

}  // namespace tov::store
