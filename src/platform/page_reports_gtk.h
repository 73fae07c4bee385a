#pragma once

// The receiver of the page bridge's reports on this engine: a script message channel that exists
// only in the browser's own script world of a tab's content view (its page's own scripts cannot
// see or call it), read strictly and handed to the browser with the view's label and the address
// of the document it shows; and the tab's icon, taken from the engine's favicon of the view.
// Main thread.

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/content_hooks.h"

namespace tov::platform {

class ShellApp;

// The channel is `browser::kPageReportChannel`, as the bridge reaches it:
// `window.webkit.messageHandlers.<name>`.

void attach_page_reports(ShellApp& app, WebKitWebView* view, const ContentViewInfo& info);

// The icon as a PNG `data:` address no larger than 32 pixels a side; none for no icon.
std::optional<std::string> favicon_data_url(cairo_surface_t* icon);

}  // namespace tov::platform
