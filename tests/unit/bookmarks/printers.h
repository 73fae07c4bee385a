/*
 * Lets gtest print bookmark records as JSON or short text when a check fails; gtest finds PrintTo
 * by the argument's namespace, so these must stay in tov::store, and a test has to include them to
 * benefit.
 */
#pragma once

// Readable gtest output for the bookmark records.

#include <ostream>

#include "store/bookmark_browsers.h"
#include "store/bookmark_import.h"
#include "store/bookmark_records.h"

namespace tov::store {

inline void PrintTo(const Bookmark& b, std::ostream* os) {
  *os << bookmark_json(b).dump();
}
inline void PrintTo(const BookmarkFolder& f, std::ostream* os) {
  *os << bookmark_folder_json(f).dump();
}
inline void PrintTo(const ImportEntry& e, std::ostream* os) {
  *os << "{" << e.url << " | " << e.title << " | " << e.folder.text().value_or("(none)") << " | "
      << e.added_at << "}";
}
inline void PrintTo(const FoundBookmarksFile& f, std::ostream* os) {
  *os << found_bookmarks_json({f}).dump();
}

}  // namespace tov::store
