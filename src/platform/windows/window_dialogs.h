#pragma once

// A dialog (save page, print) holds only the window it belongs to. GTK makes a modal dialog
// hold every window of its parent's window group, and windows share one group unless given
// their own: so each browser window gets a group of its own, and the other windows take clicks,
// keys and the window manager's close meanwhile. The desktop's close of the window a dialog
// holds ends that dialog as cancelled and then closes the window (GTK would ignore it while the
// dialog is up, and a page's dialog would leave the user no way out). Main thread.

#include <gtk/gtk.h>

namespace tov::platform {

void hold_dialogs_to(GtkWindow* window);

}  // namespace tov::platform
