#include "platform/shell/automation_views.h"

#include <algorithm>
#include <cstdio>

#include "base/build_config.h"
#include "browser/tabs/tab_command_operations.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

bool automation_requested(const std::vector<std::string>& args, const char* inspector_address) {
  if (!config::test_build()) return false;
  if (std::find(args.begin(), args.end(), "--automation") == args.end()) return false;
  // A switch alone is not enough: only a driver that started the program listens for it.
  return inspector_address != nullptr && *inspector_address != '\0';
}

void install_automation_views(ShellApp& app) {
  GtkShell* shell = app.gtk_shell();
  if (!shell) return;
  shell->set_automation_view([&app, shell](AutomationRequest request) -> WebKitWebView* {
    if (request == AutomationRequest::FirstView) {
      return shell->web_view(app.context().main_window.label);
    }
    // Runs on the main thread, where the window opener's own posts run inline.
    auto label = browser::open_browser_window(
        app, browser::default_window_request(browser::WindowKind::Normal), {});
    if (!label) {
      std::fprintf(stderr, "tovrelin: could not open a window for the test driver: %s\n",
                   label.message().c_str());
      return nullptr;
    }
    return shell->web_view(*label);
  });
}

}  // namespace tov::platform
