#pragma once

// The desktop's default applications and its file manager, as the shell reaches them: an
// address or a file handed to the application the desktop chose for it, a file shown in its
// folder. Main thread; `done` runs once, on the main thread, whenever the desktop answers.

#include <memory>
#include <string_view>

#include "core/shell.h"

namespace tov::platform {

class DesktopReveals;

class DesktopOpener {
 public:
  DesktopOpener();
  ~DesktopOpener();
  DesktopOpener(const DesktopOpener&) = delete;
  DesktopOpener& operator=(const DesktopOpener&) = delete;

  void open_uri(std::string_view uri, OpenerCallback done);
  void open_path(std::string_view path, OpenerCallback done);
  void reveal_path(std::string_view path, OpenerCallback done);

 private:
  std::unique_ptr<DesktopReveals> m_reveals;  // made at the first reveal
};

}  // namespace tov::platform
