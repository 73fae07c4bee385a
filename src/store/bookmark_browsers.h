#pragma once

// Bookmark files of the Chromium-family browsers installed for the current user. Every path
// is built from the user's configuration folder and the fixed layout below; nothing read from
// a file is ever used as a path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace tov::store {

struct FoundBookmarksFile {
  std::string browser;  // display name
  std::string profile;  // name of the profile folder (invalid bytes replaced)
  std::string path;     // full path of the file as text (invalid bytes replaced)
  std::uint64_t count = 0;

  bool operator==(const FoundBookmarksFile&) const = default;
};

struct KnownBrowser {
  std::string_view name;
  std::string_view folder;  // below the user's configuration folder
};

// In search order.
inline constexpr KnownBrowser kKnownBrowsers[] = {
    {"Google Chrome", "Google/Chrome"},
    {"Microsoft Edge", "Microsoft/Edge"},
    {"Brave", "BraveSoftware/Brave-Browser"},
    {"Vivaldi", "Vivaldi"},
    {"Chromium", "Chromium"},
    {"Opera", "Opera Software/Opera Stable"},
    {"Opera GX", "Opera Software/Opera GX Stable"},
};

inline constexpr std::string_view kBrowserBookmarksFileName = "Bookmarks";

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; none without either.
std::optional<std::filesystem::path> user_config_folder();

// The search below the given configuration folder, and below the user's own.
std::vector<FoundBookmarksFile> find_other_browser_bookmarks(
    const std::filesystem::path& config_folder);
std::vector<FoundBookmarksFile> find_other_browser_bookmarks();

OrderedJson found_bookmarks_json(const std::vector<FoundBookmarksFile>& found);

}  // namespace tov::store
