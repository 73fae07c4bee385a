#include "platform/shell/chrome_keys.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "browser/keys/chrome_fields.h"
#include "browser/keys/shortcut_keys.h"
#include "browser/model/browser_state.h"
#include "browser/tabs/tab_view_host.h"
#include "platform/keys/engine_keys.h"
#include "platform/keys/keys_world.h"
#include "platform/keys/pressed_key.h"
#include "platform/ground/trace.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "platform/shell/window_keys.h"

namespace tov::platform {

namespace {

gboolean key_signal(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<WindowKeys*>(data);
  return window->keys().on_window_key(*window, event);
}

gboolean button_signal(GtkWidget* view, GdkEventButton* button, gpointer) {
  WindowKeys* window = WindowKeys::of(view);
  return window ? window->keys().on_view_button(*window, view, button) : FALSE;
}

void set_focus_signal(GtkWindow*, GtkWidget* widget, gpointer data) {
  auto* window = static_cast<WindowKeys*>(data);
  window->keys().on_set_focus(*window, widget);
}

// The window's own key bindings move the focus on Ctrl+Tab and Ctrl+Shift+Tab, and the engine
// runs them for such a key its view receives. Those keys are the browser's (the next and the
// previous tab), and the tab switch places the keyboard itself: a focus moved by the toolkit
// first would be taken for where the user left the keys.
void move_focus_signal(GtkWindow* window, GtkDirectionType, gpointer) {
  GdkEvent* event = gtk_get_current_event();
  if (!event) return;
  if (event->type == GDK_KEY_PRESS) {
    const auto chord = pressed_key(&event->key);
    if (chord.name == "Tab" && browser::shortcut_for_key(chord.chord())) {
      g_signal_stop_emission_by_name(window, "move-focus");
    }
  }
  gdk_event_free(event);
}

// Whether the key press is a Return: the address field's, when its window's interface has the
// keyboard and the field the user asked for last is the address field.
bool is_return(const GdkEventKey* event) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
      event->keyval != GDK_KEY_ISO_Enter)
    return false;
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  return !(mods & (GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK));
}

// A key the browser acts on itself, whatever has the keyboard: its shortcuts, and Escape (which
// stops a loading page, or leaves a page's full screen).
bool is_browser_key(const PressedKey& chord) {
  if (browser::shortcut_for_key(chord.chord())) return true;
  return chord.keyval == GDK_KEY_Escape && !chord.ctrl && !chord.alt && !chord.meta &&
         !chord.shift;
}

}  // namespace

ChromeKeys::ChromeKeys(ShellApp& app) : m_app(app) {}

ChromeKeys::~ChromeKeys() {
  for (auto& [number, event] : m_events) gdk_event_free(event);
}

// ---- Wiring ---------------------------------------------------------------------------------

void ChromeKeys::watch_window(GtkWindow* window, const std::string& window_label) {
  auto* keys = new WindowKeys(*this, window, window_label);
  m_windows.insert_or_assign(window_label, keys);
  g_signal_connect(window, "key-press-event", G_CALLBACK(key_signal), keys);
  g_signal_connect(window, "key-release-event", G_CALLBACK(key_signal), keys);
  g_signal_connect_after(window, "set-focus", G_CALLBACK(set_focus_signal), keys);
  g_signal_connect(window, "move-focus", G_CALLBACK(move_focus_signal), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* keys = static_cast<WindowKeys*>(data);
                     keys->keys().window_gone(*keys);
                     delete keys;
                   }),
                   keys);
  // Until its interface has drawn itself nothing in the window takes a key: what the user makes
  // meanwhile (a shortcut, an address) waits for it.
  if (auto number = m_holds.hold_until_drawn(window_label)) check(*number);
}

void ChromeKeys::watch_view_clicks(GtkWidget* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(button_signal), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(button_signal), nullptr);
}

void ChromeKeys::window_gone(WindowKeys& window) {
  drop(nullptr, m_holds.window_gone(window.label()));
  if (auto it = m_windows.find(window.label()); it != m_windows.end() && it->second == &window) {
    m_windows.erase(it);
  }
}

WindowKeys* ChromeKeys::window_keys(std::string_view window_label) const {
  auto it = m_windows.find(window_label);
  return it == m_windows.end() ? nullptr : it->second;
}

bool ChromeKeys::is_interface_of(GtkWidget* view, const WindowKeys& window) const {
  GtkShell* shell = m_app.gtk_shell();
  return shell && view && GTK_WIDGET(shell->web_view(window.label())) == view;
}

// ---- Events ---------------------------------------------------------------------------------

browser::HeldEvent ChromeKeys::store(GdkEvent* event) {
  const browser::HeldEvent number = ++m_next_event;
  m_events.emplace(number, event);
  return number;
}

GdkEvent* ChromeKeys::take(browser::HeldEvent number) {
  auto it = m_events.find(number);
  if (it == m_events.end()) return nullptr;
  GdkEvent* event = it->second;
  m_events.erase(it);
  return event;
}

void ChromeKeys::keep(WindowKeys& window, GdkEvent* event) {
  if (event->type == GDK_KEY_PRESS) window.note_press(&event->key, PressRoute::Held);
  m_holds.keep(window.label(), store(gdk_event_copy(event)));
}

gboolean ChromeKeys::on_window_key(WindowKeys& window, GdkEventKey* event) {
  // The view that sent it back waits to let it pass.
  if (sent_to_engine(event)) return FALSE;
  if (event->type == GDK_KEY_RELEASE) return on_key_release(window, event);
  if (event->type != GDK_KEY_PRESS) return FALSE;
  auto* as_event = reinterpret_cast<GdkEvent*>(event);
  const std::string& label = window.label();
  const auto chord = pressed_key(event);
  if (window.delivering() != as_event) {
    // A key of the browser's own is the user moving on from the page still coming: it acts at
    // once, after what was made for a document that has come; what was made for a page that
    // has not come goes nowhere.
    if (m_holds.waits_for_page(label) && is_browser_key(chord)) moved_on(window);
    if (m_holds.keeps(label, event->time)) {
          keep(window, as_event);
      return TRUE;
    }
  }
  GtkWidget* focus = gtk_window_get_focus(window.window());
  window.note_press(event, PressRoute::Widget, focus);
  if (is_return(event) && m_holds.asked_last(label) == browser::ChromeField::Address &&
      is_interface_of(focus, window)) {
    // The Return itself goes on to the address field; what is made after it is the page's.
    if (auto number = m_holds.hold_for_page(label, event->time)) check(*number);
    return FALSE;
  }
  const auto intent = browser::shortcut_for_key(chord.chord());
  if (!intent) return FALSE;
  auto state = m_app.try_state<browser::BrowserState>();
  if (!state) return FALSE;
  if (*intent == "close-tab" && browser::closes_tabs(*state, label)) {
    // What is made next is for the tab shown once this one has gone, not for the page going nor
    // for the chrome as it still shows it.
    if (auto number = m_holds.hold_for_next_tab(label, event->time)) check(*number);
    return FALSE;
  }
  const auto opening = browser::keys_after_shortcut(*state, label, *intent);
  const auto field = browser::chrome_field_opened_by(*intent);
  if (opening && field) start_field_hold(window, *opening, *field, event->time);
  // The shortcut itself goes on to whoever takes it: the page's view, or the interface.
  return FALSE;
}

// A release goes where its press went: held behind it, or to the widget that got it.
gboolean ChromeKeys::on_key_release(WindowKeys& window, GdkEventKey* event) {
  auto* as_event = reinterpret_cast<GdkEvent*>(event);
  const auto route = window.route_of_release(event);
  if (!route) {
    if (window.delivering() != as_event && m_holds.replaying(window.label())) {
      keep(window, as_event);
      return TRUE;
    }
    return FALSE;
  }
  if (*route == PressRoute::Held && window.delivering() != as_event &&
      m_holds.keeps(window.label())) {
    keep(window, as_event);
    return TRUE;
  }
  GtkWidget* widget = window.release(event);
  if (*route == PressRoute::Inserted || *route == PressRoute::Taken ||
      *route == PressRoute::Dropped) {
    if (widget) g_object_unref(widget);
    return TRUE;
  }
  if (!widget) return FALSE;
  gboolean taken = FALSE;
  if (widget != gtk_window_get_focus(window.window()) && gtk_widget_get_realized(widget)) {
    gtk_widget_event(widget, as_event);
    taken = TRUE;
  }
  g_object_unref(widget);
  return taken;
}

// A click while the window's input is held waits behind what is held: it reaches where it was
// made once what came before it has been handled, and moves the keyboard if it does.
gboolean ChromeKeys::on_view_button(WindowKeys& window, GtkWidget* view, GdkEventButton* button) {
  auto* event = reinterpret_cast<GdkEvent*>(button);
  if (window.delivering() == event) return FALSE;
  const std::string& label = window.label();
  if (event->type == GDK_BUTTON_PRESS) {
    // The user moved on from the page still coming (to stop it, to another tab, into what they
    // see): what was made for it goes first, then the click where it was made.
    if (m_holds.waits_for_page(label)) moved_on(window);
    if (button->button == 1 && is_interface_of(view, window) &&
        window.on_new_tab_button(view, button) && !m_holds.keeps(label)) {
      // The press goes on to the interface, whose click opens the tab: the keys typed from now
      // on are the new tab's address field's.
      window.set_new_tab_pressed(true);
      start_field_hold(window, browser::FieldOpening::ThisWindow, browser::ChromeField::Address,
                       button->time);
      return FALSE;
    }
    // A new window asked for from here waits for it no longer what is made here.
    m_holds.click_in(label);
  }
  if (event->type == GDK_BUTTON_RELEASE) {
    if (button->button == 1 && window.new_tab_pressed() && is_interface_of(view, window)) {
      window.set_new_tab_pressed(false);
      // Let go away from the button: no click, no tab, and the keys go where the keyboard is.
      if (!window.on_new_tab_button(view, button)) release_keys_without_field(label);
      return FALSE;
    }
    if (!window.take_held_button(button->button)) return FALSE;
    if (!m_holds.keeps(label, 0, true)) return FALSE;
    keep(window, event);
    return TRUE;
  }
  if (!m_holds.keeps(label, button->time, true)) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) window.note_held_button(button->button);
  keep(window, event);
  return TRUE;
}

// A page's view takes the keyboard: the interface lets go of the caret in its fields, which
// would otherwise show the focus the keys no longer follow.
void ChromeKeys::on_set_focus(WindowKeys& window, GtkWidget* widget) {
  if (!widget || !WEBKIT_IS_WEB_VIEW(widget) || is_interface_of(widget, window)) return;
  m_holds.page_took_keyboard(window.label());
  m_app.deliver(Reach::WindowOnly, window.label(), "page-took-keyboard", "null");
}

void ChromeKeys::moved_on(WindowKeys& window) {
  settle(m_holds.moved_on(window.label()));
}

// ---- Holds ----------------------------------------------------------------------------------

// `since`: the display's time of the event that asks for the field (0: not known); a key typed
// before it is not held, though the engine hands it back to the window after.
void ChromeKeys::start_field_hold(WindowKeys& window, browser::FieldOpening opening,
                                  browser::ChromeField field, guint32 since) {
  std::vector<std::string> open_windows;
  if (GtkShell* shell = m_app.gtk_shell()) open_windows = shell->window_labels();
  const bool running = m_holds.keeps(window.label());
  const std::uint64_t number =
      m_holds.hold_for_field(window.label(), opening, std::move(open_windows), since, field);
  if (!running) check(number);
}

// ---- The interface's words ------------------------------------------------------------------

void ChromeKeys::field_gave_keyboard_back(std::string_view window_label,
                                          browser::ChromeField field) {
  settle(m_holds.end_for(window_label, field));
}

void ChromeKeys::field_took_caret(std::string_view window_label, browser::ChromeField field) {
  settle(m_holds.field_took_caret(window_label, field));
}

bool ChromeKeys::page_takes_keyboard_from(std::string_view window_label,
                                          browser::ChromeField field) const {
  return m_holds.page_takes_keyboard_from(window_label, field);
}

void ChromeKeys::note_field_caret(std::string_view window_label, bool has_caret) {
  WindowKeys* window = window_keys(window_label);
  if (window) window->set_field_caret(has_caret);
  if (has_caret) m_holds.caret_in_unnamed_field(window_label);
}

bool ChromeKeys::field_has_caret(std::string_view window_label) const {
  const WindowKeys* window = window_keys(window_label);
  return window && window->field_has_caret();
}

void ChromeKeys::hold_keys_for_field(std::string_view window_label) {
  WindowKeys* window = window_keys(window_label);
  if (!window || m_holds.keeps(window_label)) return;
  start_field_hold(*window, browser::FieldOpening::ThisWindow, browser::ChromeField::Address);
}

void ChromeKeys::set_new_tab_buttons(std::string_view window_label,
                                     std::vector<GdkRectangle> buttons) {
  if (WindowKeys* window = window_keys(window_label)) window->set_new_tab_buttons(std::move(buttons));
}

void ChromeKeys::release_keys_without_field(std::string_view window_label) {
  settle(m_holds.end_without_field(window_label));
}

void ChromeKeys::keys_for_shown_page(std::string_view window_label,
                                     const std::optional<std::string>& view) {
  if (view) {
    m_holds.page_coming(window_label, *view);
  } else {
    settle(m_holds.page_shown(window_label));
  }
}

void ChromeKeys::address_field_left(std::string_view window_label) {
  m_holds.field_left(window_label, browser::ChromeField::Address);
}

void ChromeKeys::interface_drawn(std::string_view window_label) {
  settle(m_holds.interface_drawn(window_label));
}

void ChromeKeys::close_called_off(std::string_view window_label) {
  settle(m_holds.close_called_off(window_label));
}

// ---- Tabs -----------------------------------------------------------------------------------

void ChromeKeys::note_tab_left(std::string_view window_label, std::string_view view_label) {
  forget_tab(view_label);
  WindowKeys* window = window_keys(window_label);
  if (!window || !window->field_has_caret()) return;
  GtkWidget* focus = gtk_window_get_focus(window->window());
  if (focus && is_interface_of(focus, *window)) {
    window->tabs_left_with_caret().emplace(view_label);
  }
}

bool ChromeKeys::keys_back_to_field(std::string_view window_label, std::string_view view_label,
                                    browser::TabSwitch how) {
  WindowKeys* window = window_keys(window_label);
  GtkShell* shell = m_app.gtk_shell();
  if (!window || !shell) return false;
  auto& left = window->tabs_left_with_caret();
  auto it = left.find(view_label);
  const bool left_with_field = it != left.end();
  if (left_with_field) left.erase(it);
  // A tab that comes on its own while the user types in the address field (it has the keyboard
  // since they asked for it) takes the keyboard only when the interface says the field has let
  // the caret go: the address typed is the field's.
  WebKitWebView* interface = shell->web_view(window_label);
  const bool typing_in_address =
      how == browser::TabSwitch::OnItsOwn &&
      m_holds.asked_last(window_label) == browser::ChromeField::Address && interface &&
      gtk_window_get_focus(window->window()) == GTK_WIDGET(interface);
  if (!left_with_field && !typing_in_address) return false;
  shell->focus_view(window_label);
  // The user asked for a field of the window before the tab came back (Ctrl+L, Ctrl+F): that
  // field takes the caret and the keys typed for it, not the one the tab was left with.
  if (m_holds.holds_for_own_field(window_label)) return true;
  if (!m_holds.keeps(window_label)) {
    start_field_hold(*window, browser::FieldOpening::ThisWindow, browser::ChromeField::Returned);
  }
  // A tab that came on its own does not take the caret from a field the user types in.
  const Json said = {{"userMove", how == browser::TabSwitch::UserMove},
                     {"leftWithField", left_with_field}};
  m_app.deliver(Reach::WindowOnly, window_label, "keys-back-to-field", said.dump());
  return true;
}

void ChromeKeys::forget_tab(std::string_view view_label) {
  for (auto& [label, window] : m_windows) {
    auto& left = window->tabs_left_with_caret();
    if (auto it = left.find(view_label); it != left.end()) left.erase(it);
  }
}

void ChromeKeys::forget_tabs_left(std::string_view window_label) {
  if (WindowKeys* window = window_keys(window_label)) window->tabs_left_with_caret().clear();
}

// ---- Pages ----------------------------------------------------------------------------------

bool ChromeKeys::awaits_page(std::string_view view_label) const {
  return m_holds.awaits_page(view_label);
}

void ChromeKeys::page_committed(std::string_view view_label) {
  m_holds.page_committed(view_label);
}

void ChromeKeys::page_drawn(std::string_view view_label) {
  settle(m_holds.page_drawn(view_label));
}

void ChromeKeys::page_load_ended(std::string_view view_label, PageLoadEnd end) {
  switch (end) {
    case PageLoadEnd::Finished:
      // A small page can finish loading before its first frame (seen in a process just started
      // for it), while its autofocus field has no focus yet: the drawing of the document it
      // committed, or that wait's bound, ends the hold.
      break;
    case PageLoadEnd::Unshown:
      // Nothing of its own came (stopped, a download, an answer with no content): what was made
      // for it goes to no page being left.
      settle(m_holds.page_never_came(view_label));
      break;
    case PageLoadEnd::Failed:
    case PageLoadEnd::Cancelled:
      // The failure page is the interface's: its view goes, and what was made goes where the
      // window's keyboard is once the failure page is shown. A load cancelled has another
      // taking its place: what was made waits for that one's document.
      break;
  }
}

void ChromeKeys::page_view_gone(std::string_view view_label) {
  m_holds.page_view_gone(view_label);
}

void note_key_taken(const GdkEventKey* event) {
  if (WindowKeys* window = WindowKeys::of(event->window)) {
    window->note_press(event, PressRoute::Taken);
  }
}

}  // namespace tov::platform
