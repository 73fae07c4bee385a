/*
 * Wraps the shell's session save and window-event handler in two callbacks held in the app's
 * managed state. They capture nothing and get the app with each call.
 */
#include "app/browser_hooks.h"

#include <memory>

#include "app/session.h"
#include "app/window_events.h"
#include "browser/tabs/session_hooks.h"

namespace tov {

void install_browser_hooks(App& app) {
  auto hooks = std::make_shared<browser::SessionHooks>();
  hooks->save_session = [](App& a) { tov::save_session(a); };
  hooks->window_event = [](App& a, TabOperations& ops, std::string_view label,
                           BrowserWindowEvent event) {
    on_browser_window_event(a, ops, label, event);
  };
  app.manage(std::move(hooks));
}

}  // namespace tov
