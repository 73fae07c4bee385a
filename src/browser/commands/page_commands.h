#pragma once

#include "core/command.h"

namespace tov::browser {

// The page commands: navigation (navigate_tab, go_back, go_forward, go_home, reload_tab,
// stop_tab), closing and reopening tabs (close_tab, close_other_tabs, close_tabs_to_right,
// reopen_tab, get_closed_tabs), download control (open_download, reveal_download,
// control_download) the page tools (zoom, print, inspector, full screen)
// find in page, save page and view source.
void register_page_commands(CommandTable& table);

}  // namespace tov::browser
