#pragma once

// Readers of bookmark files that come from outside the profile: this browser's export
// document and the bookmark file Chromium-family browsers keep per profile. Both take
// untrusted text: nesting is bounded and every pass is linear in the input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tov::store {

// One bookmark on its way into or out of the profile. `folder` is a path of folder names
// from the top level down joined with "/"; none for the top level. `added_at` 0: unknown.
struct ImportEntry {
  std::string url;
  std::string title;
  std::optional<std::string> folder;
  std::uint64_t added_at = 0;

  bool operator==(const ImportEntry&) const = default;
};

// Reads the whole text of a bookmark file: an export document with entries, else the roots
// of a Chromium-family file. Errors: "not a bookmarks file: " and the JSON fault with its
// place, or "no bookmarks found in this file".
Result<std::vector<ImportEntry>> parse_bookmarks_file(std::string_view text);

// Appends the http(s) bookmarks found in one Chromium-family node and below it.
// `folder_path` is the list of folder names above the node; it is restored on return.
void walk_bookmark_node(const Json& node, std::vector<std::string>& folder_path,
                        std::vector<ImportEntry>& out);

// A Chromium-family "date_added" (microseconds since 1601-01-01, as a decimal string) in
// milliseconds since the Unix epoch; 0 when missing, malformed or before 1970.
std::uint64_t chromium_date_to_epoch_ms(const Json& date_added);

// The file-reading faults of a bookmark import, as texts for the caller.
inline constexpr std::string_view kNotUtf8Text = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNoBookmarksText = "no bookmarks found in this file";

// Reads a whole file as UTF-8 text. Errors: the system's message with " (os error N)", or
// kNotUtf8Text.
Result<std::string> read_text_file(const std::string& path);

}  // namespace tov::store
