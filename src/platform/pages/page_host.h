#pragma once

// The GTK side of the page host (browser/navigation/page_load_host.h): loads, reloads, window
// sizes and downloads made again, over the shell.

#include <webkit2/webkit2.h>

#include <string_view>

#include "browser/navigation/page_load_host.h"

namespace tov::platform {

class ShellApp;

// Loads the tab's page again (a Reload, or the one try after its process ended): the engine
// reloads the page the view shows, where it is now (a page's own moves within itself included).
// A view that shows none yet (its first page has not come, or its process ended before it came)
// has nothing the engine could reload: the tab's address loads anew. Main thread.
void reload_page(ShellApp& app, WebKitWebView* view, std::string_view view_label);

class PageHostGtk final : public browser::PageHost {
 public:
  explicit PageHostGtk(ShellApp& app) : m_app(app) {}

  void load_url(std::string_view view_label, std::string url) override;
  void reload(std::string_view view_label) override;
  void size_popup_window(std::string_view window_label, double width, double height) override;
  void download_again(const browser::TabViewSpec& where, std::string url,
                      std::uint64_t record) override;

 private:
  ShellApp& m_app;
};

}  // namespace tov::platform
