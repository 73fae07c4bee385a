/*
 * Fills one command table from six features in turn, each adding its own commands through its
 * register function; a new page feature needs its call added here to join them.
 */
#include "browser/commands/page_commands.h"

#include "browser/downloads/download_control.h"
#include "browser/navigation/navigation_commands.h"
#include "browser/page_tools/find_in_page.h"
#include "browser/page_tools/page_capture.h"
#include "browser/page_tools/page_tools.h"
#include "browser/tabs/tab_close.h"

namespace tov::browser {

void register_page_commands(CommandTable& table) {
  register_navigation_commands(table);
  register_tab_close_commands(table);
  register_download_control_commands(table);
  register_page_tools_commands(table);
  register_find_commands(table);
  register_page_capture_commands(table);
}

}  // namespace tov::browser
