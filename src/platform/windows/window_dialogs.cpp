/*
 * Looks at GDK events ahead of GTK: a delete event for a marked window first ends the modal
 * dialogs over it, then goes on to GTK as other events do. `hold_dialogs_to` gives a window its
 * own group and the mark, and its first call installs the handler for the whole process.
 */
#include "platform/windows/window_dialogs.h"

namespace tov::platform {

namespace {

// The dialogs that hold `window`: the modal dialogs of its group shown over it.
void cancel_dialogs_over(GtkWindow* window) {
  GtkWindowGroup* group = gtk_window_get_group(window);
  if (!gtk_window_group_get_current_grab(group)) return;
  GList* members = gtk_window_group_list_windows(group);
  // A response may run code that destroys members of the list, so all are referenced until the
  // loop is done.
  for (GList* l = members; l; l = l->next) g_object_ref(l->data);
  for (GList* l = members; l; l = l->next) {
    GtkWindow* member = GTK_WINDOW(l->data);
    if (member != window && GTK_IS_DIALOG(member) && gtk_window_get_modal(member) &&
        gtk_window_get_transient_for(member) == window) {
      gtk_dialog_response(GTK_DIALOG(member), GTK_RESPONSE_DELETE_EVENT);
    }
  }
  g_list_free_full(members, g_object_unref);
}

void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE && event->any.window) {
    gpointer widget = nullptr;
    gdk_window_get_user_data(event->any.window, &widget);
    if (widget && GTK_IS_WINDOW(widget) &&
        g_object_get_data(G_OBJECT(widget), "tov-holds-own-dialogs")) {
      cancel_dialogs_over(GTK_WINDOW(widget));
    }
  }
  // This handler replaces GTK's own, so an event not passed on here would be lost.
  gtk_main_do_event(event);
}

}  // namespace

void hold_dialogs_to(GtkWindow* window) {
  static const bool installed = [] {
    gdk_event_handler_set(on_event, nullptr, nullptr);
    return true;
  }();
  (void)installed;
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, window);
  g_object_unref(group);  // the window keeps it
  g_object_set_data(G_OBJECT(window), "tov-holds-own-dialogs", GINT_TO_POINTER(1));
}

}  // namespace tov::platform
