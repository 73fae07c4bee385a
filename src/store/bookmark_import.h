#pragma once

// Readers of bookmark files that come from outside the profile: this browser's export
// document and the bookmark file Chromium-family browsers keep per profile. Both take
// untrusted text: nesting is bounded and every pass is linear in the input.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tov::store {

// The folder of an imported or exported bookmark: a path of folder names from the top level
// down, as text joined with "/" ("Work/Reading"), or none for the top level. It is kept as a
// chain of names shared by every entry below it, so a file with many bookmarks under a long
// path holds that path once, and the import resolves each link of the chain once.
class FolderPath {
 public:
  struct Link {
    std::shared_ptr<const Link> parent;
    std::string name;  // may itself hold "/" (a path read from an export document)
  };

  FolderPath() = default;  // the top level
  explicit FolderPath(std::string text);
  // The parent's path followed by "/" and the name (the name alone under the top level).
  FolderPath(const FolderPath& parent, std::string name);

  explicit operator bool() const { return m_link != nullptr; }
  const Link* link() const { return m_link.get(); }
  // The whole path as text; none for the top level.
  std::optional<std::string> text() const;

  bool operator==(const FolderPath& other) const { return text() == other.text(); }

 private:
  std::shared_ptr<const Link> m_link;
};

// One bookmark on its way into or out of the profile. `added_at` 0: unknown.
struct ImportEntry {
  std::string url;
  std::string title;
  FolderPath folder;
  std::uint64_t added_at = 0;

  bool operator==(const ImportEntry&) const = default;
};

// Reads the whole text of a bookmark file: an export document with entries, else the roots
// of a Chromium-family file. Errors: "not a bookmarks file: " and the JSON fault with its
// place, or "no bookmarks found in this file".
Result<std::vector<ImportEntry>> parse_bookmarks_file(std::string_view text);

// Appends the http(s) bookmarks found in one Chromium-family node and below it; `folder` is
// the path of the folder holding the node.
void walk_bookmark_node(const Json& node, const FolderPath& folder, std::vector<ImportEntry>& out);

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
