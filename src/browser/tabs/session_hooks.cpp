/*
 * Each call looks the hooks up afresh and checks the member before using it, because calling an
 * empty `std::function` throws.
 */
#include "browser/tabs/session_hooks.h"

namespace tov::browser {

void save_session(App& app) {
  auto hooks = app.try_state<SessionHooks>();
  if (hooks && hooks->save_session) hooks->save_session(app);
}

void handle_window_event(App& app, TabOperations& ops, std::string_view label,
                         tov::BrowserWindowEvent event) {
  auto hooks = app.try_state<SessionHooks>();
  if (hooks && hooks->window_event) hooks->window_event(app, ops, label, event);
}

}  // namespace tov::browser
