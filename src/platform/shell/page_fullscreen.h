#pragma once

// A page's full screen (a video player's button): the browser, not the engine, puts the page's
// window into full screen and shows that page alone over all of it. It ends when the page or the
// user leaves it (Escape, F11, the window leaving full screen), when the page's view is hidden
// (another tab shown), navigates, crashes, goes or leaves its window, or asks the user for a
// permission (its prompt would wait unseen under it); the window then comes back as it was.
// The browser's notice names the page's site over it each time it goes full screen, for a few
// seconds from when the page is drawn over the whole screen. When the browser ends it (Escape
// among the rest), the pointer is given back too, should the page have locked it. Main thread
// only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace tov::platform {

// The address of the document a content view shows: the one its last load committed. The
// engine's own address already names a load still coming, or the place it was sent on to.
using ShownAddress = std::function<std::string()>;

// Takes the engine's full-screen requests of the content view `view`; `shown` tells whose page
// it is.
void attach_page_fullscreen(WebKitWebView* view, ShownAddress shown);

// Whether `view`'s page is full screen in its window.
bool page_is_fullscreen(WebKitWebView* view);

// Ends the full screen of `view`'s page, if it has one, before the view goes: the window is back
// at once, and the engine is asked to leave it.
void end_page_fullscreen(WebKitWebView* view);

// The user's key that leaves a page's full screen (Escape) was pressed in `view`: when its page
// is full screen, it ends, and the key is the browser's, its release included (true).
bool leave_page_fullscreen_by_key(WebKitWebView* view, const GdkEventKey* event);

}  // namespace tov::platform
