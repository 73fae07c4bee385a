#include "app/window_events.h"

#include "core/app.h"
#include "app/session.h"
#include "browser/browser_state.h"
#include "permission_engine/permission_choice.h"

namespace tov {

void forget_browser_window(App& app, std::string_view label) {
  browser::forget_window(app.state<browser::BrowserState>(), label);
  permissions::forget_private_decisions_if_unused(app);
  save_session(app);
}

void on_browser_window_event(App& app, TabOperations& ops, std::string_view label,
                             BrowserWindowEvent event) {
  switch (event) {
    case BrowserWindowEvent::Resized:
    case BrowserWindowEvent::ScaleChanged:
      ops.layout_window(label);
      return;
    case BrowserWindowEvent::Destroyed:
      forget_browser_window(app, label);
      return;
    case BrowserWindowEvent::Other:
      return;
  }
}

}  // namespace tov
