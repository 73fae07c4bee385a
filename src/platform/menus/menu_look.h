#pragma once

// The look of the browser's own menus: the dark variant of the desktop's theme, worn by a menu
// or the login chooser when the window's interface shows the dark theme. Main thread.

#include <gtk/gtk.h>

namespace tov::platform {

// The dark variant of the desktop's GTK theme (owned by GTK), or null when there is none.
GtkStyleProvider* dark_menu_theme();

// Styles a widget and everything inside it with `provider`, over the desktop's theme.
void wear_menu_look(GtkWidget* widget, GtkStyleProvider* provider);

}  // namespace tov::platform
