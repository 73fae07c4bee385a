#pragma once

#include "core/command.h"

namespace tov::browser {

// The tab and window commands: create_tab, activate_tab, focus_tab, create_window,
// create_private_window, window_info, get_tabs, get_open_tabs, set_chrome_height,
// set_panel_width, set_find_height, set_keyboard_focus, set_new_tab_buttons and
// toggle_split_view.
void register_browser_commands(CommandTable& table);

}  // namespace tov::browser
