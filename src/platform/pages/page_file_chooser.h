#pragma once

// A page's file chooser (`<input type=file>`), shown by the browser rather than by the engine:
// it ends, cancelled, with the page's view. The engine's own stays over the window after the
// view has gone, holding the window until someone answers it for a page that is no more.
// Main thread.

#include <webkit2/webkit2.h>

namespace tov::platform {

void attach_page_file_chooser(WebKitWebView* view);

}  // namespace tov::platform
