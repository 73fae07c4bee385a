#pragma once

// What the engine still holds for a content view when the browser destroys it, ended first:
// the engine ends some of it only on the way it expects, and leaves the rest behind the
// destroyed view. Main thread.

#include <webkit2/webkit2.h>

namespace tov::platform {

// Called right before the view is destroyed, whichever way it goes (its tab closed, its window
// closed).
void end_view_engine_state(WebKitWebView* view);

}  // namespace tov::platform
