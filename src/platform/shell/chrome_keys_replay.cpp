#include "platform/shell/chrome_keys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/ground/trace.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "platform/shell/window_keys.h"

// What an ended hold kept goes on: into its window's replay, handed on one event at a time, each
// once the view that got the one before has handled it; or nowhere, for a page that never came.

namespace tov::platform {

namespace {

// The text a key press types into a field, when it types nothing but text.
std::optional<std::string> text_of(const GdkEventKey* event) {
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) {
    return std::nullopt;
  }
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (c < 0x20 || c == 0x7f || !g_unichar_isprint(c)) return std::nullopt;
  char bytes[8] = {};
  g_unichar_to_utf8(c, bytes);
  return std::string(bytes);
}

bool is_key(const GdkEvent* event) {
  return event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
}
}  // namespace

// What was held for a page that never came: its key presses' releases go nowhere either.
void ChromeKeys::drop(WindowKeys* window, const browser::HeldEvents& events) {
  for (browser::HeldEvent number : events) {
    GdkEvent* event = take(number);
    if (!event) continue;
    if (window && event->type == GDK_KEY_PRESS) {
      window->note_press(&event->key, PressRoute::Dropped);
    } else if (window && event->type == GDK_KEY_RELEASE) {
      GtkWidget* widget = window->release(&event->key);
      if (widget) g_object_unref(widget);
    }
    gdk_event_free(event);
  }
}

void ChromeKeys::settle(const std::optional<browser::HoldOutcome>& outcome) {
  if (!outcome) return;
  if (tracing()) {
    const auto why = m_holds.last_end();
    trace("window " + outcome->window + ": held input " +
          (outcome->handing == browser::Handing::Dropped ? "dropped" : "goes on") + " (" +
          std::string(why ? browser::name_of(*why) : "") + ")");
  }
  WindowKeys* window = window_keys(outcome->window);
  drop(window, outcome->dropped);
  if (window && m_holds.replaying(outcome->window)) replay(*window);
}
void ChromeKeys::replay(WindowKeys& window) {
  while (!window.awaiting()) {
    const auto step = m_holds.next(window.label());
    if (!step) return;
    if (step->handing == browser::Handing::TextToField && insert_text(window)) continue;
    m_holds.take_next(window.label());
    GdkEvent* event = take(step->event);
    if (!event) continue;
    // From the first key that is not text on (Enter, a shortcut), keys go one by one as made.
    if (step->handing == browser::Handing::TextToField && event->type == GDK_KEY_PRESS &&
        !event->key.is_modifier) {
      m_holds.hand_rest_as_made(window.label());
    }
    if (WebKitWebView* view = deliver(window, event)) {
      window.await(view);
      g_object_unref(view);
    }
  }
}

// When the interface has the keyboard (a field of the chrome has the caret), the text typed
// first reaches the field in one piece: one key at a time, each waiting for the interface's
// answer to the one before, took seconds on a busy machine. The piece runs from the replay's
// next event to its last key that types text: Shift and the releases of its keys with it; a
// modifier pressed for a key that types no text (Ctrl for Ctrl+W) is that key's, and goes on
// with it. Answers whether it took any.
bool ChromeKeys::insert_text(WindowKeys& window) {
  GtkShell* shell = m_app.gtk_shell();
  WebKitWebView* interface = shell ? shell->web_view(window.label()) : nullptr;
  if (!interface || gtk_window_get_focus(window.window()) != GTK_WIDGET(interface)) return false;
  const std::string& label = window.label();
  std::string text;
  std::size_t through = 0;  // the events up to this one make the piece
  std::vector<guint16> pressed;  // keys of the piece so far
  for (std::size_t i = 0;; ++i) {
    const auto step = m_holds.peek(label, i);
    if (!step || step->handing != browser::Handing::TextToField) break;
    auto it = m_events.find(step->event);
    if (it == m_events.end()) break;
    const GdkEventKey* key = &it->second->key;
    if (it->second->type == GDK_KEY_RELEASE) {
      const bool ours = std::find(pressed.begin(), pressed.end(), key->hardware_keycode) !=
                            pressed.end() ||
                        window.route_of_release(key) == PressRoute::Inserted;
      if (!ours) break;
      continue;
    }
    if (it->second->type != GDK_KEY_PRESS) break;
    if (key->is_modifier) {
      pressed.push_back(key->hardware_keycode);
      continue;
    }
    const auto typed = text_of(key);
    if (!typed) break;
    text += *typed;
    pressed.push_back(key->hardware_keycode);
    through = i + 1;
  }
  if (text.empty()) return false;
  for (std::size_t i = 0; i < through; ++i) {
    const auto step = m_holds.next(label);
    if (!step) break;
    m_holds.take_next(label);
    GdkEvent* event = take(step->event);
    if (event->type == GDK_KEY_PRESS) {
      window.note_press(&event->key, PressRoute::Inserted);
    } else if (GtkWidget* widget = window.release(&event->key)) {
      g_object_unref(widget);
    }
    gdk_event_free(event);
  }
  webkit_web_view_execute_editing_command_with_argument(interface, "InsertText", text.c_str());
  window.await(interface);
  return true;
}

WebKitWebView* ChromeKeys::deliver(WindowKeys& window, GdkEvent* event) {
  GtkWidget* target = nullptr;
  if (is_key(event)) {
    // A key typed in another window (before a new window came up) is this window's now; it goes
    // to what has the keyboard here.
    GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window.window()));
    if (!top) {
      gdk_event_free(event);
      return nullptr;
    }
    if (event->key.window != top) {
      if (event->key.window) g_object_unref(event->key.window);
      event->key.window = GDK_WINDOW(g_object_ref(top));
    }
    target = gtk_window_get_focus(window.window());
  } else if (event->any.window && !gdk_window_is_destroyed(event->any.window)) {
    target = gtk_get_event_widget(event);
  } else {
    gdk_event_free(event);
    return nullptr;
  }
  if (target) g_object_ref(target);
  window.set_delivering(event);
  gtk_main_do_event(event);
  window.set_delivering(nullptr);
  gdk_event_free(event);
  if (target && WEBKIT_IS_WEB_VIEW(target) && !gtk_widget_in_destruction(target)) {
    return WEBKIT_WEB_VIEW(target);
  }
  if (target) g_object_unref(target);
  return nullptr;
}

}  // namespace tov::platform
