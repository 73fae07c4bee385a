#pragma once

// The print dialog of a page, answered from its response: the main loop never runs inside it
// while the user chooses, and a print asked again in a window whose print dialog is up brings
// that dialog to the front instead of stacking another. Main thread only.

#include <webkit2/webkit2.h>

namespace tov::platform {

// Shows the print dialog for the view's page, over the view's window. `operation` is the engine's
// print operation to use (a page's own print request), or null for a new one.
void show_print_dialog(WebKitWebView* view, WebKitPrintOperation* operation);

// A page's own print requests (window.print()) show the same dialog.
void attach_print_dialog(WebKitWebView* view);

// The open print dialog over `window`, or null.
GtkWindow* open_print_dialog(GtkWindow* window);

}  // namespace tov::platform
