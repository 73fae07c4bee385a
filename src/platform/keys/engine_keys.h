#pragma once

// Keys a web view's page left unhandled come back to the toolkit so the window can act on them
// (its mnemonics, say): the engine hands the event to the window again, which delivers it to
// whatever has the focus *now*, while the view that sent it waits to let its own next key pass
// by unseen. When the browser moved the focus in between (a shortcut pressed in a page opened a
// field of the chrome while the page still held the shortcut's modifier), the view never saw
// that event again and swallowed the next key the user typed into it, the first one after the
// field closed. The window here gives such a returning key back to the view that sent it.
// Main thread.

#include <gtk/gtk.h>

namespace tov::platform {

// Notes the keys `view` passes to its engine. Connect it after any handler of the view that
// takes a key for the browser (such a key never reaches the engine).
void watch_engine_keys(GtkWidget* view);

// Connected to a top-level window's key-press and key-release events, ahead of its own
// handling: a key the engine hands back while another widget has the focus goes to the view it
// came from (TRUE: taken).
gboolean return_engine_key(GtkWidget* window, GdkEventKey* event, gpointer);

// Whether the event is one a watched view passed to its engine: the engine handing a key back
// to the window, which the view is waiting for.
bool sent_to_engine(const GdkEventKey* event);

// While a key goes back to its view: the view's own handlers let it pass to the engine, which
// is waiting for it.
bool returning_engine_key();

}  // namespace tov::platform
