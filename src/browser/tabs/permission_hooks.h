#pragma once

// How a tab's close or move reaches site permissions without the browser linking
// them: the set-up hook manages a `PagePermissionHooks`. Without one (the browser model on its
// own, as in its unit tests) there are no requests to drop.

#include <functional>
#include <string_view>

#include "core/app.h"

namespace tov::browser {

struct PagePermissionHooks {
  // Denies and forgets the requests the web view's page waits on; not awaited.
  std::function<void(App&, std::string_view view_label)> drop_requests;
};

inline void drop_page_permission_requests(App& app, std::string_view view_label) {
  if (auto hooks = app.try_state<PagePermissionHooks>(); hooks && hooks->drop_requests) {
    hooks->drop_requests(app, view_label);
  }
}

}  // namespace tov::browser
