#include "app/setup.h"

#include "platform/shell.h"

namespace tov {

Status app_setup(App& app) {
  Shell* shell = app.shell();
  if (!shell) return Error{"the native shell is not running"};
  if (!shell->has_window("main")) return Error{"the window \"main\" is missing"};
  shell->show_window("main");
  shell->focus_window("main");
  return ok_status();
}

}  // namespace tov
