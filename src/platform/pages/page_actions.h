#pragma once

// The user's own actions in a page's view, as the toolkit delivers them (a page script can make
// none): each press of a pointer button or of a key lets the page open one new window or tab, or
// its print dialog, shortly after (browser/navigation/user_actions.h). Main thread.

#include <webkit2/webkit2.h>

#include "browser/navigation/user_actions.h"

namespace tov::platform {

// The actions of every content view of the run.
browser::UserActions& page_user_actions();

// Connect after the view's own key handler, which takes the browser's shortcuts: a shortcut is
// the browser's action, not one the page may use.
void watch_user_actions(WebKitWebView* view);

// The user's last press at a view: of a pointer button, of the Tab key (which moves to the next
// field), of any other key, or none yet. A request the page makes for the user's click or Tab
// comes too late once another key was pressed after it: the user is typing by then.
enum class LastPress { None, Pointer, Tab, OtherKey };
LastPress last_press(WebKitWebView* view);
// When the user last pressed a key other than Tab at the view, by the wall clock in
// microseconds; 0 when never.
gint64 last_key_time(WebKitWebView* view);

// The page of the view asks to print (window.print()): whether its dialog may open. Only a page
// shown in front, on the user's own action in it that nothing used yet.
bool page_may_print(WebKitWebView* view);

}  // namespace tov::platform
