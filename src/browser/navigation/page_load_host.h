#pragma once

// What page navigation, popups and downloads need of the native side beyond the tab web views
// (tabs/tab_view_host.h): loading and reloading a page, sizing a window, downloading again. The
// desktop's default applications and file manager are the desktop host's
// (common/desktop_host.h).
// Toolkit-free, so the navigation commands and the download control run against a fake in unit
// tests; the GTK implementation lives in src/platform/pages/page_host.{h,cpp}.
//
// Threads: any. Loads, reloads and sizes are posted to the main thread and not awaited; a
// label without a view or window is skipped there.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "browser/tabs/tab_view_host.h"

namespace tov::browser {

class PageHost {
 public:
  virtual ~PageHost() = default;

  virtual void load_url(std::string_view view_label, std::string url) = 0;
  virtual void reload(std::string_view view_label) = 0;
  // Gives a popup window the size its page asked for, in logical pixels; a popup may be
  // smaller than a browser window's usual minimum.
  virtual void size_popup_window(std::string_view window_label, double width, double height) = 0;

  // Downloads `url` again as the recorded download `record`, with the web data of the window
  // `where` describes (its label, privacy and profile); its progress and end update that record.
  virtual void download_again(const TabViewSpec& where, std::string url, std::uint64_t record) = 0;
};

}  // namespace tov::browser
