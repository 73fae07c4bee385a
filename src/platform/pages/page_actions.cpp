#include "platform/pages/page_actions.h"

#include <set>
#include <string>

#include "platform/ground/trace.h"
#include "platform/pages/page_signals.h"

namespace tov::platform {

namespace {

constexpr const char* kKeysDownKey = "tov-keys-down";
constexpr const char* kLastPressKey = "tov-last-press";
constexpr const char* kLastKeyTimeKey = "tov-last-key-time";

void note_last_press(GtkWidget* view, LastPress press) {
  g_object_set_data(G_OBJECT(view), kLastPressKey, GINT_TO_POINTER(static_cast<int>(press)));
  if (press != LastPress::OtherKey) return;
  auto* at = static_cast<gint64*>(g_object_get_data(G_OBJECT(view), kLastKeyTimeKey));
  if (!at) {
    at = g_new0(gint64, 1);
    g_object_set_data_full(G_OBJECT(view), kLastKeyTimeKey, at, g_free);
  }
  *at = g_get_real_time();
}

const std::string& label_of(GtkWidget* view) {
  static const std::string none;
  const auto* data = find_page_view_data(WEBKIT_WEB_VIEW(view));
  return data ? data->view_label : none;
}

std::set<guint16>& keys_down(GtkWidget* view) {
  auto* down = static_cast<std::set<guint16>*>(g_object_get_data(G_OBJECT(view), kKeysDownKey));
  if (!down) {
    down = new std::set<guint16>;
    g_object_set_data_full(G_OBJECT(view), kKeysDownKey, down,
                           [](gpointer p) { delete static_cast<std::set<guint16>*>(p); });
  }
  return *down;
}

gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS) page_user_actions().note_action(label_of(view));
  return FALSE;
}

bool is_tab(const GdkEventKey* event) {
  const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab ||
                   event->keyval == GDK_KEY_KP_Tab;
  return tab && !(event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_META_MASK));
}

// Every press the view gets, seen ahead of its own handlers (a browser shortcut taken there is
// a key the user pressed too); a modifier alone as well: pressed after a click, it begins what
// the user types next.
gboolean on_any_event(GtkWidget* view, GdkEvent* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS) note_last_press(view, LastPress::Pointer);
  if (event->type == GDK_KEY_PRESS) {
    note_last_press(view, is_tab(&event->key) ? LastPress::Tab : LastPress::OtherKey);
  }
  return FALSE;
}

// A key held down repeats its press: still the one action. A modifier alone is none.
gboolean on_key_press(GtkWidget* view, GdkEventKey* event, gpointer) {
  if (event->is_modifier) return FALSE;
  if (keys_down(view).insert(event->hardware_keycode).second) {
    page_user_actions().note_action(label_of(view));
  }
  return FALSE;
}

gboolean on_key_release(GtkWidget* view, GdkEventKey* event, gpointer) {
  keys_down(view).erase(event->hardware_keycode);
  return FALSE;
}

// Keys released while the view had no keyboard never come back to it.
gboolean on_focus_out(GtkWidget* view, GdkEvent*, gpointer) {
  keys_down(view).clear();
  return FALSE;
}

}  // namespace

browser::UserActions& page_user_actions() {
  static browser::UserActions actions;
  return actions;
}

void watch_user_actions(WebKitWebView* view) {
  gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK |
                                              GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(view, "event", G_CALLBACK(on_any_event), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key_release), nullptr);
  g_signal_connect(view, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
}

LastPress last_press(WebKitWebView* view) {
  return static_cast<LastPress>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kLastPressKey)));
}

gint64 last_key_time(WebKitWebView* view) {
  const auto* at = static_cast<const gint64*>(g_object_get_data(G_OBJECT(view), kLastKeyTimeKey));
  return at ? *at : 0;
}

bool page_may_print(WebKitWebView* view) {
  const std::string& label = label_of(GTK_WIDGET(view));
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A tab in the background, or in a window not shown, is not what the user looks at.
  const bool in_front = !label.empty() && gtk_widget_is_drawable(GTK_WIDGET(view)) &&
                        GTK_IS_WINDOW(top) && gtk_widget_get_visible(top);
  const bool allowed = in_front && page_user_actions().take(label);
  if (!allowed && tracing()) trace("view " + label + " asked to print: refused");
  return allowed;
}

}  // namespace tov::platform
