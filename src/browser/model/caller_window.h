#pragma once

// The browser window that hosts the web view a command came from.

#include <string>

#include "base/result.h"
#include "core/command.h"

namespace tov::browser {

inline Result<std::string> caller_window(const Call& call) {
  if (call.caller.window_label.empty()) return make_error("the calling web view has no window");
  return call.caller.window_label;
}

}  // namespace tov::browser
