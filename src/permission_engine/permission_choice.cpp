/*
 * Routes a window label to one of two decision stores and empties the private one when no private
 * session key is live. Both lookups go by the window manager's entry for the label, so a label
 * without an entry gets the persisted store.
 */
#include "permission_engine/permission_choice.h"

#include "browser/model/browser_state.h"

namespace tov::permissions {

bool is_private_webview(App& app, std::string_view window_label) {
  return app.state<browser::BrowserState>().window_manager.with(
      [&](const browser::WindowManager& manager) {
        const browser::WindowEntry* entry = manager.find_entry(window_label);
        return entry && manager.entry_is_private(*entry);
      });
}

SiteDecisions& permission_store_for(App& app, std::string_view window_label) {
  if (is_private_webview(app, window_label)) return app.state<PrivateSitePermissions>();
  return app.state<SitePermissionStore>();
}

SiteDecisions* find_permission_store(App& app, std::string_view window_label) {
  if (is_private_webview(app, window_label)) return app.try_state<PrivateSitePermissions>().get();
  return app.try_state<SitePermissionStore>().get();
}

void forget_private_decisions_if_unused(App& app) {
  auto store = app.try_state<PrivateSitePermissions>();
  if (!store) return;
  const bool unused = app.state<browser::BrowserState>().window_manager.with(
      [](const browser::WindowManager& manager) {
        return browser::live_private_session_keys(manager).empty();
      });
  // The windows are told only when at least one decision went, so calls that find nothing to
  // forget stay silent.
  if (unused && clear_site_decisions(*store) > 0) app.emit(kPermissionChanged, nullptr);
}

}  // namespace tov::permissions
