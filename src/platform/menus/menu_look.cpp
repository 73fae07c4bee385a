/*
 * Finds the dark variant of the configured GTK theme once and lays a style provider over a whole
 * widget tree.
 */
#include "platform/menus/menu_look.h"

namespace tov::platform {

GtkStyleProvider* dark_menu_theme() {
  // The first call does the lookup; its result, even null, serves later calls.
  static GtkCssProvider* provider = [] {
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    GtkCssProvider* found = gtk_css_provider_get_named(name ? name : "Adwaita", "dark");
    g_free(name);
    return found;
  }();
  return provider ? GTK_STYLE_PROVIDER(provider) : nullptr;
}

void wear_menu_look(GtkWidget* widget, GtkStyleProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), provider,
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // A provider added to one style context does not reach child widgets, hence the recursion;
  // forall also visits internal children.
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          wear_menu_look(child, static_cast<GtkStyleProvider*>(data));
        },
        provider);
  }
}

}  // namespace tov::platform
