#pragma once

// A page's own window.close(). The engine asks for it only for a view it lets a script close;
// the browser then closes what a page opened (a tab from a page's new-window request, or a popup
// window) and brings the opening page's tab back to the front. A tab the user opened stays.

#include <string_view>

#include "core/app.h"

namespace tov::browser {

enum class ScriptClose { Ignored, TabClosed, WindowClosed };

// Called by the shell with the window and web-view label of the page that asked; may run on any
// thread but the main one's event handlers (it waits for the main thread).
ScriptClose on_page_close_request(App& app, std::string_view window_label,
                                  std::string_view view_label);

}  // namespace tov::browser
