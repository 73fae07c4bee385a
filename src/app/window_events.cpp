#include "app/window_events.h"

#include <string>
#include <vector>

#include "app/session.h"
#include "browser/model/browser_state.h"
#include "core/app.h"
#include "permission_engine/permission_choice.h"
#include "permission_engine/permission_requests.h"

namespace tov {

void forget_browser_window(App& app, std::string_view label) {
  auto& state = app.state<browser::BrowserState>();
  std::vector<std::string> views;
  state.windows.with([&](std::vector<browser::BrowserWindow>& windows) {
    for (const auto& window : windows) {
      if (window.label != label) continue;
      for (const auto& tab : window.tabs) views.push_back(tab.id);
    }
  });
  browser::forget_window(state, label);
  // The pages went with the window: what they still waited on is denied and let go now, not
  // held (with a private window's sites) until the process ends.
  for (const auto& view : views) permissions::drop_pending_requests(app, view);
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
