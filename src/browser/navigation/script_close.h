#pragma once

// A page's own window.close(). The engine asks for it only for a view it lets a script close;
// the browser then closes what a page opened (a tab from a page's new-window request, or a popup
// window) and brings the opening page's tab back to the front. A tab the user opened stays, and
// so does one the user has used since a page opened it.

#include <string_view>

#include "browser/model/browser_state.h"
#include "core/app.h"

namespace tov::browser {

enum class ScriptClose { Ignored, TabClosed, WindowClosed };

// Called by the shell with the window and web-view label of the page that asked; may run on any
// thread but the main one's event handlers (it waits for the main thread).
ScriptClose on_page_close_request(App& app, std::string_view window_label,
                                  std::string_view view_label);

// The user used the tab (typed or picked an address for it, went back, forward or home in it):
// from now on no page's script closes it, whoever opened it. Any thread.
void note_user_use(BrowserState& state, std::string_view tab_id);

}  // namespace tov::browser
