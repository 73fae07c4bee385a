#pragma once

// The desktop's native file and folder dialogs (its portal's when there is one), as the shell
// shows them over its windows. Main thread.

#include <gtk/gtk.h>

#include "core/shell.h"

namespace tov::platform {

class DesktopDialogs {
 public:
  // Shown over `parent` (null: over no window) and modal to it; `done` runs once, with the
  // path chosen or nothing. When `page_view` (may be null) goes, the dialog ends as cancelled.
  void show(const DialogRequest& request, GtkWindow* parent, GtkWidget* page_view,
            DialogCallback done);
  // Brings the file dialog open over `parent` to the front. A dialog the desktop's portal shows
  // is kept above its window by the desktop itself.
  void raise(GtkWindow* parent);
};

}  // namespace tov::platform
