#pragma once

// Which decision store a window uses, and the private store's end with the last private window.

#include <string_view>

#include "core/app.h"
#include "permissions/permission_stores.h"

namespace tov::permissions {

inline constexpr std::string_view kPermissionChanged = "permission-changed";
inline constexpr std::string_view kPermissionRequested = "permission-requested";

// Whether the window's entry belongs to a private session; an unregistered window does not.
bool is_private_webview(App& app, std::string_view window_label);
// The private windows' store for a private window, else the persisted one.
SiteDecisions& permission_store_for(App& app, std::string_view window_label);
// The same, or null in a process that keeps no site decisions (a browser model on its own).
SiteDecisions* find_permission_store(App& app, std::string_view window_label);

// Once no private session is left, the private windows' decisions are forgotten (the settings
// page promises as much) and the windows are told.
void forget_private_decisions_if_unused(App& app);

}  // namespace tov::permissions
