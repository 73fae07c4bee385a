#pragma once

// Showing a file in the desktop's file manager, answered from the desktop's own signals: the
// file manager's session-bus interface first, then the desktop portal's request to open the
// folder that holds it, whose outcome comes later in the request's Response (the portal may show
// a chooser that stays up until the user closes it). Everything runs on the main thread and
// nothing there waits: the calls are sent, and the replies, the signal, the time limit or the
// portal leaving the bus end the request. A file whose request is pending joins it.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/shell.h"

namespace tov::platform {

class DesktopReveals {
 public:
  DesktopReveals() = default;
  // Pending requests are dropped unanswered: whoever waited for them is going away too.
  ~DesktopReveals();
  DesktopReveals(const DesktopReveals&) = delete;
  DesktopReveals& operator=(const DesktopReveals&) = delete;

  // Main thread only; `done` runs once, on the main thread, usually later.
  void reveal(std::string_view path, OpenerCallback done);

  struct Request;

 private:
  friend struct Request;
  std::map<std::string, std::shared_ptr<Request>, std::less<>> m_pending;  // by path
};

}  // namespace tov::platform
