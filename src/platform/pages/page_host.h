#pragma once

// The GTK side of the page host (browser/navigation/page_load_host.h): loads, reloads, window
// sizes and downloads made again, over the shell.

#include "browser/navigation/page_load_host.h"

namespace tov::platform {

class ShellApp;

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
