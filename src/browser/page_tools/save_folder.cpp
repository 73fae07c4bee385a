/*
 * Chooses the folder the save dialog opens in and remembers the last one used. `saved_to` stores a
 * saved file's parent folder under the mutex; `start_folder` copies it out and lets
 * `first_usable_folder` test it against the disk ahead of the other candidates.
 */
#include "browser/page_tools/save_folder.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

namespace tov::browser {

std::string first_usable_folder(const std::vector<std::optional<std::string>>& candidates) {
  for (const auto& candidate : candidates) {
    // The empty test must come before `front()`, which is undefined on an empty string.
    if (!candidate || candidate->empty() || candidate->front() != '/') continue;
    std::error_code ec;
    if (std::filesystem::is_directory(*candidate, ec)) return *candidate;
  }
  return {};
}

std::string SaveFolder::start_folder(const std::optional<std::string>& download_setting) const {
  std::optional<std::string> last;
  {
    // Held for the copy only, so slow disk checks never block `saved_to`.
    std::lock_guard lock(m_mutex);
    last = m_last;
  }
  std::optional<std::string> downloads;
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) downloads = folder;
  return first_usable_folder({last, download_setting, downloads, std::string(g_get_home_dir())});
}

void SaveFolder::saved_to(const std::string& file_path) {
  const std::string folder = std::filesystem::path(file_path).parent_path().string();
  if (folder.empty()) return;
  std::lock_guard lock(m_mutex);
  m_last = folder;
}

}  // namespace tov::browser
