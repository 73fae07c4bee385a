#pragma once

// The handler every browser window gets: its web views are laid out again when its size or
// scale changes, and the model forgets it when it is destroyed.

#include <string>
#include <string_view>

#include "browser/model/window_event.h"
#include "browser/tabs/tab_operations.h"

namespace tov {

class App;

// Removes the window's record, its queued start tabs and its window-manager entry (with a
// private session no other window uses), one lock at a time, denies the permission requests its
// tabs' pages still waited on, and with the last private window drops the private windows' site
// decisions; then saves the session without it.
void forget_browser_window(App& app, std::string_view label);

void on_browser_window_event(App& app, TabOperations& ops, std::string_view label,
                             BrowserWindowEvent event);

}  // namespace tov
