#pragma once

// The browser's own notice over a page that has taken the whole screen: the page's site and how
// to leave, over the top middle of the screen for a few seconds. A page may draw anything, a tab
// strip and an address bar that look like the browser's included; this is what it cannot draw
// over: a window of its own that the X server keeps above the page's window (no window manager
// places or restacks it). It takes no focus, no key and no pointer: clicks over it reach the
// page. Main thread only.

#include <gtk/gtk.h>

#include <string>

namespace tov::platform {

// Shows the notice over `window`, which is going full screen, replacing one still shown there;
// `site` is the page's site as the address field names it (empty: not named). Its text is its
// window's title too, for assistive tools. It stays until the page is drawn full screen under it
// (`count_fullscreen_notice`) and a few seconds more, or goes with `window`, or with
// `end_fullscreen_notice`.
void show_fullscreen_notice(GtkWindow* window, const std::string& site);

// The page is drawn over the whole screen under the notice of `window`: the notice's few seconds
// run from now. Once per notice; nothing when none shows.
void count_fullscreen_notice(GtkWindow* window);

// Takes the notice over `window` down at once, if one shows.
void end_fullscreen_notice(GtkWindow* window);

// Keeps the notice over `window` above it (the window manager may have restacked the window as
// it went full screen).
void raise_fullscreen_notice(GtkWindow* window);

// The notice shown over `window`, or null (for tests: its labels are named "site" and "hint").
GtkWindow* fullscreen_notice_of(GtkWindow* window);
// Whether the time of the notice over `window` runs (for tests).
bool fullscreen_notice_counting(GtkWindow* window);

}  // namespace tov::platform
