#pragma once

// Where the save-page dialog opens: the folder the user last saved a page to in this run, else
// the download folder setting, else the folder downloads go to by default (the desktop's
// downloads folder, or the home folder). A folder that is not there (any more) is passed over,
// so the dialog never falls back to the folder the browser was started from. Any thread.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tov::browser {

// The first candidate that names an existing folder by an absolute path; empty when none does.
std::string first_usable_folder(const std::vector<std::optional<std::string>>& candidates);

class SaveFolder {
 public:
  // Looks at the disk: from the pool for blocking calls.
  std::string start_folder(const std::optional<std::string>& download_setting) const;
  // A page was saved at `file_path`: the next dialog opens in its folder.
  void saved_to(const std::string& file_path);

 private:
  mutable std::mutex m_mutex;
  std::optional<std::string> m_last;
};

}  // namespace tov::browser
