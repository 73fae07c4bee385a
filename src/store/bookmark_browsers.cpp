/*
 * Searches the folders of known browsers for bookmark files that parse and hold at least one
 * entry, and turns the results into JSON. Browsers are visited in table order, and the profiles of
 * each in path order, so the same files on disk give the same list. A folder or file that cannot
 * be read is passed over, and the search goes on with the rest. Nothing is cached: each search
 * reads the disk again.
 */
#include "store/bookmark_browsers.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "store/bookmark_import.h"

namespace tov::store {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset; an empty HOME would otherwise give the
  // relative path ".config".
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  // The overload with an error code returns false on failure, such as a missing path, where the
  // other would throw.
  return fs::is_directory(path, ec);  // follows symbolic links
}

bool holds_bookmarks(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kBrowserBookmarksFileName, ec);
}

// The folders directly inside a folder; a folder that cannot be listed gives none.
std::vector<fs::path> subfolders(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  // Advanced by hand because `++`, which a range-based loop uses, throws on a read error. Here an
  // error ends the loop and the folders gathered so far are kept.
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_folder(it->path())) out.push_back(it->path());
  }
  return out;
}

// Profile folders one or two levels below the browser folder: a folder holding "Bookmarks"
// is a profile and is not searched further.
std::vector<fs::path> profile_folders(const fs::path& browser_folder) {
  // Filled in directory order, which is unspecified, hence the sort before returning. With
  // "A/Bookmarks" present, A is added and "A/B" is never looked at; without it, "A/B" is added if
  // it holds the file.
  std::vector<fs::path> profiles;
  for (const auto& first : subfolders(browser_folder)) {
    if (holds_bookmarks(first)) {
      profiles.push_back(first);
      continue;
    }
    for (const auto& second : subfolders(first)) {
      if (holds_bookmarks(second)) profiles.push_back(second);
    }
  }
  // Component by component, bytes within a component: "Profile 10" before "Profile 2".
  std::sort(profiles.begin(), profiles.end(),
            [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  return profiles;
}

}  // namespace

std::optional<fs::path> user_config_folder() {
  // A relative XDG_CONFIG_HOME is passed over, not resolved: "conf" with HOME "/home/u" gives
  // "/home/u/.config".
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg);
  if (auto home = env("HOME")) return fs::path(*home) / ".config";
  return std::nullopt;
}

std::vector<FoundBookmarksFile> find_other_browser_bookmarks(const fs::path& config_folder) {
  std::vector<FoundBookmarksFile> found;
  for (const auto& browser : kKnownBrowsers) {
    fs::path browser_folder = config_folder / fs::path(std::string(browser.folder));
    if (!is_folder(browser_folder)) continue;
    for (const auto& profile : profile_folders(browser_folder)) {
      fs::path file = profile / kBrowserBookmarksFileName;
      auto text = read_text_file(file.string());
      // The file may have gone or be unreadable since the folder was listed; only this profile is
      // skipped.
      if (!text) continue;
      auto entries = parse_bookmarks_file(*text);
      if (!entries || entries->empty()) continue;
      FoundBookmarksFile item;
      item.browser = std::string(browser.name);
      std::string last = profile.filename().string();
      item.profile = last.empty() ? std::string("Default") : utf8_lossy(last);
      // File names may hold any bytes, while JSON text must be valid UTF-8.
      item.path = utf8_lossy(file.string());
      // Counts the parsed entries; an import may add fewer, since duplicates are skipped.
      item.count = entries->size();
      found.push_back(std::move(item));
    }
  }
  return found;
}

std::vector<FoundBookmarksFile> find_other_browser_bookmarks() {
  trace_main_thread_disk("search for other browsers' bookmarks");
  auto config = user_config_folder();
  // Without a configuration folder the answer is an empty list, the same as when nothing is found.
  if (!config) return {};
  return find_other_browser_bookmarks(*config);
}

OrderedJson found_bookmarks_json(const std::vector<FoundBookmarksFile>& found) {
  // Made an array explicitly, so that an empty result is written as [] and not null.
  OrderedJson list = OrderedJson::array();
  for (const auto& f : found) {
    OrderedJson item = OrderedJson::object();
    item["browser"] = f.browser;
    item["profile"] = f.profile;
    item["path"] = f.path;
    item["count"] = f.count;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace tov::store
