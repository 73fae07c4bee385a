#pragma once

// One press or release of a key as the display sends it to a window: through the toolkit's own
// event road, from the display's keyboard, with the key's hardware code, so the window's key
// handlers take it as they take the user's. Needs only GTK: the window tests and the benchmarks
// share it.

#include <gtk/gtk.h>

namespace tov::testing {

inline void key_event(GtkWindow* window, GdkEventType type, guint keyval, guint state) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->key.keyval = keyval;
  event->key.state = state;
  event->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  event->key.is_modifier = keyval == GDK_KEY_Control_L || keyval == GDK_KEY_Shift_L;
  if (count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
  g_free(keys);
}

}  // namespace tov::testing
