/*
 * Fills one command table with the browser's page commands by handing it to six register functions
 * in turn, so each group adds its own names and handlers.
 */
#include "browser/page_commands.h"

#include "browser/download_control.h"
#include "browser/find_in_page.h"
#include "browser/navigation_commands.h"
#include "browser/page_capture.h"
#include "browser/page_tools.h"
#include "browser/tab_close.h"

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
