#pragma once

// The web engine's permission requests of a tab's content web view: each goes to site
// permissions, which answers it at once from a standing decision or keeps it waiting for the
// user's answer; the outcome comes back here and is handed to the engine, on the main thread,
// only while the view still shows the page that asked. The page's own questions about its
// permissions are answered from the same decisions, and a site whose autoplay is blocked loads
// with autoplay denied. Main thread.

#include <webkit2/webkit2.h>

#include "platform/pages/content_hooks.h"

namespace tov::platform {

class ShellApp;

void attach_permission_requests(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);

}  // namespace tov::platform
