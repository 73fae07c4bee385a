#pragma once

// The receiver of the page bridge's reports on this engine: a script message channel that exists
// only in the browser's own script world of a tab's content view (its page's own scripts cannot
// see or call it), read strictly and handed to the browser with the view's label and the address
// of the document it shows. The icon the page names goes to the site icon fetcher
// (platform/site_icons/site_icon_fetcher.h).
// Main thread.

#include <webkit2/webkit2.h>

#include "platform/pages/content_hooks.h"

namespace tov::platform {

class ShellApp;

// The channel is `browser::kPageReportChannel`, as the bridge reaches it:
// `window.webkit.messageHandlers.<name>`.

void attach_page_reports(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);

}  // namespace tov::platform
