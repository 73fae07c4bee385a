#pragma once

// Input as the user makes it, delivered to a web view through the toolkit: the page sees trusted
// events, and no other window on the display (another test's) can take them.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <string>

#include "gui_test.h"

namespace tov::testing {

// A press and release of a pointer button at a point of the view (page coordinates).
inline void user_click(WebKitWebView* view, double x, double y, guint button = 1) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  motion->motion.window = GDK_WINDOW(g_object_ref(window));
  motion->motion.x = x;
  motion->motion.y = y;
  motion->motion.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  gdk_event_set_device(motion, pointer);
  gtk_widget_event(widget, motion);
  gdk_event_free(motion);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    event->button.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    gdk_event_set_device(event, pointer);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
}

// A press and release of a key with modifiers (GDK_CONTROL_MASK, GDK_SHIFT_MASK, ...).
inline void user_key(WebKitWebView* view, guint keyval, guint modifiers = 0) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = keyval;
    event->key.state = modifiers;
    if (count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    gdk_event_set_device(event, keyboard);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// A press and release of a key as the display delivers it: to the top-level window, which
// hands it to whatever has the keyboard there (the browser's own key handling comes first).
inline void user_key_in_window(GtkWindow* window, guint keyval, guint modifiers = 0) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = keyval;
    event->key.state = modifiers;
    event->key.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    if (count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// What the view and its page were like when a click of the user's did not reach the page: a
// failure then says which side lost it.
inline std::string click_not_seen(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  std::string said = "view: mapped " + std::to_string(gtk_widget_get_mapped(widget)) +
                     ", focus " + std::to_string(gtk_widget_has_focus(widget)) + ", window active " +
                     std::to_string(GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top))) +
                     ", web process responsive " +
                     std::to_string(webkit_web_view_get_is_web_process_responsive(view)) + ", " +
                     std::to_string(box.width) + "x" + std::to_string(box.height) + " at " +
                     std::to_string(box.x) + "," + std::to_string(box.y);
  auto page = run_js(view,
                     "return {input: window.__inputSeen, visibility: document.visibilityState, "
                     "focus: document.hasFocus(), width: innerWidth, height: innerHeight, "
                     "at: String(document.elementFromPoint(2, 2))};",
                     std::chrono::seconds(5));
  return said + "; page: " + (page ? page->dump() : page.message());
}

// A click of the user's at a point of the page (by default its top left corner), once the page
// has seen all of it, the press and then the release: pages may open windows for a while after it
// (the page bridge's popup gate). A view hidden between the two (a tab the page opened coming to
// the front) would otherwise get its release only once it shows again, behind the next click.
inline void user_gesture(WebKitWebView* view, double x = 2, double y = 2) {
  auto armed = run_js(view,
                      "window.__inputSeen = [];"
                      "if (!window.__inputWatched) {"
                      "  window.__inputWatched = true;"
                      "  for (const type of ['mousemove', 'mousedown', 'mouseup', 'click'])"
                      "    window.addEventListener(type, (e) => window.__inputSeen.push("
                      "      type + (e.isTrusted ? '' : ' (untrusted)')), {capture: true});"
                      "}"
                      "window.__userGesture = new Promise((seen) => {"
                      "  let pressed = false;"
                      "  window.addEventListener('mousedown', (e) => { pressed ||= e.isTrusted; },"
                      "    {capture: true});"
                      "  window.addEventListener('mouseup', (e) => pressed && e.isTrusted && seen(true),"
                      "    {capture: true});"
                      "});"
                      "return true;");
  ASSERT_TRUE(armed) << armed.message();
  user_click(view, x, y);
  auto seen = run_js(view, "return await window.__userGesture;");
  ASSERT_TRUE(seen) << seen.message() << "; " << click_not_seen(view);
}

}  // namespace tov::testing
