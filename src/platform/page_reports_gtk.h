#pragma once

// The receiver of the page bridge's reports on this engine: a script message channel that exists
// only in the browser's own script world of a tab's content view (its page's own scripts cannot
// see or call it), read strictly and handed to the browser with the view's label and the address
// of the document it shows. The icon the page names is fetched and made small off the main
// thread (platform/icon_image.h) and becomes the tab's icon.
// Main thread.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/content_hooks.h"

namespace tov::platform {

class ShellApp;

// The channel is `browser::kPageReportChannel`, as the bridge reaches it:
// `window.webkit.messageHandlers.<name>`.

void attach_page_reports(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);

// A new document is shown in the view: an icon named by the one before no longer counts.
void forget_page_icon(const std::string& view_label);

}  // namespace tov::platform
