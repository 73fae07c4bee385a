#pragma once

// What a chosen item of a native context menu does. The handler takes the last menu's target
// out of `menu_target` exactly once, so an item delivered twice, or a stray event, does nothing;
// every action starts from the browser as it is when it runs.

#include <optional>
#include <string>
#include <string_view>

#include "browser/model/browser_state.h"
#include "core/app.h"

namespace tov::browser {

// The native-menu event handler (main thread). Items of the tab menu go to a task; the page
// items copy, open a tab or window, or hand a shortcut word to the window's interface.
void on_menu_event(App& app, std::string_view item_id);

// Runs a tab-menu item for the tab; a failure is one line on standard error.
void run_tab_menu_action(App& app, std::string_view item_id, std::string_view tab_id);

// The tab's address as the model holds it, when the window still has the tab.
std::optional<std::string> tab_url_in_window(BrowserState& state, std::string_view window_label,
                                             std::string_view tab_id);

}  // namespace tov::browser
