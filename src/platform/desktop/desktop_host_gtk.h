#pragma once

// The GTK side of the desktop host (browser/common/desktop_host.h): the browser's requests of the
// desktop go to the main thread and on to the shell's opener.

#include "browser/common/desktop_host.h"

namespace tov {
class App;
}

namespace tov::platform {

class DesktopHostGtk final : public browser::DesktopHost {
 public:
  explicit DesktopHostGtk(App& app) : m_app(app) {}

  void open_uri(std::string_view uri, browser::OpenerDone done) override;
  void open_path(std::string_view path, browser::OpenerDone done) override;
  void reveal_path(std::string_view path, browser::OpenerDone done) override;

 private:
  App& m_app;
};

}  // namespace tov::platform
