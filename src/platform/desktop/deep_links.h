#pragma once

// Desktop deep links to the browser's own scheme, without the toolkit: which argument of a
// start is a link, the service's current links and listeners, and the desktop entry that
// registers the scheme.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tov::platform {

// The event name under which new links are announced.
inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The first argument after the program path, when it is an absolute URL of one of `schemes`
// (compared without regard to case). Later arguments are never examined.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes);

using DeepLinkListener = std::function<void(const std::vector<std::string>& urls)>;

// The current links and the native listeners. Thread-safe; listeners run on the thread that
// delivers (the main thread in the browser), after the lock is released.
class DeepLinks {
 public:
  explicit DeepLinks(std::vector<std::string> schemes);

  const std::vector<std::string>& schemes() const { return m_schemes; }

  // Takes the links of this start from its own command line.
  void take_start_arguments(const std::vector<std::string>& argv);
  // A later start's command line: when its first argument is a link, it becomes the only
  // current link and every listener hears of it. Returns the link.
  std::optional<std::string> take_second_start(const std::vector<std::string>& argv);

  std::vector<std::string> current() const;
  int add_listener(DeepLinkListener listener);
  void remove_listener(int id);

 private:
  std::vector<std::string> m_schemes;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_current;
  std::vector<std::pair<int, DeepLinkListener>> m_listeners;
  int m_next_id = 1;
};

// One argument of a desktop entry's Exec line, quoted and escaped as that format requires.
std::string desktop_exec_argument(std::string_view argument);

// The text of the desktop entry that hands links of `schemes` to `executable`, shown with the
// icon named `icon_name` of the icon theme.
std::string desktop_entry_text(std::string_view product_name, std::string_view executable,
                               const std::vector<std::string>& schemes,
                               std::string_view icon_name);

// One size of the application's icon, as a PNG file.
struct DesktopIcon {
  unsigned size;
  std::string_view png;
};

// The file name of that entry in $XDG_DATA_HOME/applications.
std::string desktop_entry_file_name(std::string_view app_id);

// Writes the entry under `data_home`/applications, its icons under `data_home`/icons/hicolor
// (named after `app_id`), and makes it the desktop's default handler of each scheme (through
// GIO's application registry).
Status register_schemes_with_desktop(std::string_view data_home, std::string_view app_id,
                                     std::string_view product_name, std::string_view executable,
                                     const std::vector<std::string>& schemes,
                                     const std::vector<DesktopIcon>& icons);

}  // namespace tov::platform
