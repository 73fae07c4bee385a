#pragma once

// The application shell's part in tab and window changes, reached without the browser linking
// the shell: the set-up hook manages a `SessionHooks` with both members filled in. Without one
// (the browser model on its own, as in its unit tests) saves and window events do nothing.

#include <functional>
#include <string_view>

#include "browser/model/window_event.h"
#include "browser/tabs/tab_operations.h"
#include "core/app.h"

namespace tov::browser {

struct SessionHooks {
  // Writes the open windows and their tabs for the next start.
  std::function<void(App&)> save_session;
  // The handler of a browser window's size, scale and end.
  std::function<void(App&, TabOperations&, std::string_view, tov::BrowserWindowEvent)> window_event;
};

// Saves the session through the managed hooks; the caller holds no lock of the state.
void save_session(App& app);

// Hands a browser window's event to the shell's handler through the managed hooks.
void handle_window_event(App& app, TabOperations& ops, std::string_view label,
                         tov::BrowserWindowEvent event);

}  // namespace tov::browser
