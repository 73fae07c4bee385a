#pragma once

// The bookmark records of bookmarks.json: the bookmarks, the folders and the one id counter
// they share. The stored JSON form is also the form the bookmark commands answer with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace tov::store {

struct Bookmark {
  std::uint64_t id = 0;
  std::string url;
  std::string title;
  std::uint64_t added_at = 0;
  std::optional<std::uint64_t> folder;  // none: the top level
  std::uint64_t position = 0;           // order key among the bookmarks of the same folder

  bool operator==(const Bookmark&) const = default;
};

struct BookmarkFolder {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::uint64_t> parent;  // none: the top level
  std::uint64_t added_at = 0;
  std::uint64_t position = 0;  // order key among the folders with the same parent

  bool operator==(const BookmarkFolder&) const = default;
};

// The whole bookmarks part. `next_id` is the last id handed out to a bookmark or a folder
// (0 before the first); a new record takes next_id + 1.
struct BookmarksFile {
  std::uint64_t next_id = 0;
  std::vector<Bookmark> items;
  std::vector<BookmarkFolder> folders;

  bool operator==(const BookmarksFile&) const = default;

  // Hands out the next id and records it as the last one handed out.
  std::uint64_t take_id() { return ++next_id; }
};

// The file name inside the data directory.
inline constexpr std::string_view kBookmarksFileName = "bookmarks.json";

// Strict reader of the whole text of bookmarks.json: exact keys, unknown keys skipped, a known
// key twice, a wrong type, a missing required key or trailing text refuse the whole file.
// Returns none for an unreadable file (the caller then uses the empty default).
std::optional<BookmarksFile> read_bookmarks_file(std::string_view text);

// Compact writer of bookmarks.json: keys in record order, every key present, no white space,
// no trailing newline.
std::string write_bookmarks_file(const BookmarksFile& file);

// One record in its stored form (keys in record order) for command answers.
OrderedJson bookmark_json(const Bookmark& bookmark);
OrderedJson bookmark_folder_json(const BookmarkFolder& folder);
OrderedJson bookmarks_json(const std::vector<Bookmark>& bookmarks);
OrderedJson bookmark_folders_json(const std::vector<BookmarkFolder>& folders);

}  // namespace tov::store
