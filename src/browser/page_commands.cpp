#include "browser/page_commands.h"

#include "browser/download_control.h"
#include "browser/navigation_commands.h"
#include "browser/tab_close.h"

namespace tov::browser {

void register_page_commands(CommandTable& table) {
  register_navigation_commands(table);
  register_tab_close_commands(table);
  register_download_control_commands(table);
}

}  // namespace tov::browser
