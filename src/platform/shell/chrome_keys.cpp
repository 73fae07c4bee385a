#include "platform/shell/chrome_keys.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "browser/keys/held_keys.h"
#include "browser/keys/shortcut_keys.h"
#include "browser/model/browser_state.h"
#include "browser/tabs/tab_view_host.h"
#include "platform/keys/engine_keys.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

// What the keys are held for comes on a busy machine too, seconds late: a hold never lets go of
// them while it is still coming (a window whose interface has yet to draw itself, an interface
// or a page whose process is busy, a page still loading). Only once nothing is coming any more
// (the interface answered the action with nothing, or is stuck) does this check, made every so
// often, hand them to where the window's keyboard is, so that the user is never left without
// it; they are never dropped while their window lives.
constexpr guint kHoldCheckMs = 15000;

struct WatchedWindow {
  ShellApp* app;
  std::string label;
};

struct HoldLimit {
  ShellApp* app;
  std::uint64_t number;
};

browser::HeldKeys<GdkEvent*>& held() {
  static auto* keys = new browser::HeldKeys<GdkEvent*>();  // main thread only, lives on
  return *keys;
}

// Where the press of a key went, so that its release goes there too: a page that saw Ctrl go
// down sees it come up, though the shortcut it was pressed for moved the keyboard elsewhere.
enum class PressRoute {
  Held,      // waits among the held keys
  Widget,    // went to `widget`
  Inserted,  // reached its field as text: its release goes nowhere
  Taken,     // a popup of the browser's took it (the login chooser): so is its release
  Dropped,   // held for a field that never came: its release goes nowhere either
};

struct Press {
  Press() { g_weak_ref_init(&widget, nullptr); }
  ~Press() { g_weak_ref_clear(&widget); }
  Press(const Press&) = delete;
  Press& operator=(const Press&) = delete;
  PressRoute route = PressRoute::Held;
  GWeakRef widget;
};

// By the key's hardware code: a key is down once at a time. Main thread only.
std::map<guint16, std::unique_ptr<Press>>& presses() {
  static auto* map = new std::map<guint16, std::unique_ptr<Press>>();
  return *map;
}

void note_press(const GdkEventKey* event, PressRoute route, GtkWidget* widget = nullptr) {
  auto& press = presses()[event->hardware_keycode];
  if (!press) press = std::make_unique<Press>();
  press->route = route;
  g_weak_ref_set(&press->widget, widget);
}

std::optional<PressRoute> route_of_release(const GdkEventKey* event) {
  auto it = presses().find(event->hardware_keycode);
  if (it == presses().end()) return std::nullopt;
  return it->second->route;
}

// Windows a field of whose chrome has the caret. Main thread only.
std::set<std::string, std::less<>>& fields_with_caret() {
  static auto* windows = new std::set<std::string, std::less<>>();
  return *windows;
}

// Where each window's interface draws its new-tab buttons. Main thread only.
std::map<std::string, std::vector<GdkRectangle>, std::less<>>& new_tab_buttons() {
  static auto* buttons = new std::map<std::string, std::vector<GdkRectangle>, std::less<>>();
  return *buttons;
}

// The window whose new-tab button the user pressed, until the button comes up again.
std::optional<std::string>& new_tab_press() {
  static auto* window = new std::optional<std::string>();
  return *window;
}

// Tabs (by view label) left while a field of their window's chrome had the keys, with their
// window. Main thread.
std::map<std::string, std::string, std::less<>>& tabs_left_with_caret() {
  static auto* tabs = new std::map<std::string, std::string, std::less<>>();
  return *tabs;
}

// Buttons pressed while the keys were held: their releases are held with them.
std::vector<guint>& held_buttons() {
  static auto* buttons = new std::vector<guint>();
  return *buttons;
}

// The browser's shortcut that the key press asks for, as the page's view would read it.
std::optional<std::string_view> shortcut_of(const GdkEventKey* event) {
  if (event->is_modifier) return std::nullopt;
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (c <= 0x20 || c >= 0x7f) return std::nullopt;
  const char name[2] = {static_cast<char>(c), '\0'};
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  return browser::shortcut_for_key({.key = name,
                                    .ctrl = (mods & GDK_CONTROL_MASK) != 0,
                                    .meta = (mods & GDK_META_MASK) != 0,
                                    .alt = (mods & GDK_MOD1_MASK) != 0,
                                    .shift = (mods & GDK_SHIFT_MASK) != 0});
}

// The window's own key bindings move the focus on Ctrl+Tab and Ctrl+Shift+Tab, and the engine
// runs them for such a key its view receives. Those keys are the browser's (the next and the
// previous tab), and the tab switch places the keyboard itself: a focus moved by the toolkit
// first would be taken for where the user left the keys.
void on_move_focus(GtkWindow* window, GtkDirectionType, gpointer) {
  GdkEvent* event = gtk_get_current_event();
  if (!event) return;
  if (event->type == GDK_KEY_PRESS) {
    const guint keyval = event->key.keyval;
    const bool tab =
        keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
    const guint mods = event->key.state & gtk_accelerator_get_default_mod_mask();
    if (tab && browser::shortcut_for_key({.key = "Tab",
                                          .ctrl = (mods & GDK_CONTROL_MASK) != 0,
                                          .meta = (mods & GDK_META_MASK) != 0,
                                          .alt = (mods & GDK_MOD1_MASK) != 0,
                                          .shift = (mods & GDK_SHIFT_MASK) != 0})) {
      g_signal_stop_emission_by_name(window, "move-focus");
    }
  }
  gdk_event_free(event);
}

// The text a held key press types into a field, when it types nothing but text.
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

// Hands the event to the window `to` as if it came now: a key to its focused widget (a key
// typed in another window, before a new window came up, is the new window's now), a click to
// where it was made. None: dropped.
void deliver(GtkWindow* to, GdkEvent* event) {
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
    GdkWindow* target = to ? gtk_widget_get_window(GTK_WIDGET(to)) : nullptr;
    if (target) {
      if (event->key.window != target) {
        if (event->key.window) g_object_unref(event->key.window);
        event->key.window = GDK_WINDOW(g_object_ref(target));
      }
      gtk_main_do_event(event);
    }
  } else if (event->any.window && !gdk_window_is_destroyed(event->any.window)) {
    gtk_main_do_event(event);
  }
  gdk_event_free(event);
}

// How held keys are handed on: the text typed first in one piece to the field of the chrome
// that has the caret, or each key as typed (to a page, or to an interface that has just come,
// whose shortcuts and focused element take them as the user typed them).
enum class Delivery { TextToField, AsTyped };

// The held keys go to the window `window_label`, in the order typed. When its interface has
// the keyboard (a field of the chrome has the caret), the text typed first reaches the field in
// one piece: one key at a time, each waiting for the interface's answer to the one before, took
// seconds on a busy machine, and a click meanwhile overtook the keys still waiting. From the
// first key that is not text on (Enter, a shortcut), they go one by one as typed.
void deliver_all(ShellApp& app, std::string_view window_label, std::vector<GdkEvent*> keys,
                 Delivery how = Delivery::TextToField) {
  GtkShell* shell = app.gtk_shell();
  GtkWindow* to = shell ? shell->gtk_window(window_label) : nullptr;
  WebKitWebView* interface = shell && to ? shell->web_view(window_label) : nullptr;
  bool as_text = how == Delivery::TextToField && interface &&
                 gtk_window_get_focus(to) == GTK_WIDGET(interface);
  std::string text;
  const auto flush = [&] {
    if (text.empty()) return;
    webkit_web_view_execute_editing_command_with_argument(interface, "InsertText", text.c_str());
    text.clear();
  };
  held().deliver_in_order(window_label, std::move(keys), [&](GdkEvent* event) {
    if (as_text && event->type == GDK_KEY_RELEASE &&
        route_of_release(&event->key) == PressRoute::Inserted) {
      presses().erase(event->key.hardware_keycode);
      gdk_event_free(event);
      return;
    }
    if (as_text && event->type == GDK_KEY_PRESS) {
      // A modifier types nothing by itself; Shift's letters come with their case.
      auto typed = event->key.is_modifier ? std::optional<std::string>("") : text_of(&event->key);
      if (typed) {
        text += *typed;
        note_press(&event->key, PressRoute::Inserted);
        gdk_event_free(event);
        return;
      }
    }
    if (event->type != GDK_KEY_RELEASE) {
      flush();
      as_text = false;
    }
    deliver(to, event);
  });
  flush();
}

// Keys held for a field that never came: dropped, with the releases still to come of the keys
// pressed among them.
void drop(std::vector<GdkEvent*> events) {
  for (GdkEvent* event : events) {
    if (event->type == GDK_KEY_PRESS) {
      note_press(&event->key, PressRoute::Dropped);
    } else if (event->type == GDK_KEY_RELEASE) {
      presses().erase(event->key.hardware_keycode);
    }
    gdk_event_free(event);
  }
}

// Whether what the hold waits for may still come.
bool still_coming(ShellApp& app, const browser::HoldState& hold) {
  GtkShell* shell = app.gtk_shell();
  if (!shell || !shell->has_window(hold.window)) return false;
  if (!shell->interface_drawn(hold.window)) return true;
  WebKitWebView* interface = shell->web_view(hold.window);
  if (interface && !webkit_web_view_get_is_web_process_responsive(interface)) return true;
  switch (hold.waits_for) {
    case browser::HoldFor::Interface:
      return false;
    case browser::HoldFor::Field: {
      // A new window's field: the window may be one still drawing itself.
      const auto labels = shell->window_labels();
      return std::any_of(labels.begin(), labels.end(),
                         [&](const std::string& label) { return !shell->interface_drawn(label); });
    }
    case browser::HoldFor::Page: {
      WebKitWebView* page = hold.page.empty() ? nullptr : shell->web_view(hold.page);
      return page && (webkit_web_view_is_loading(page) ||
                      !webkit_web_view_get_is_web_process_responsive(page));
    }
  }
  return false;
}

gboolean on_hold_check(gpointer data) {
  const auto* limit = static_cast<HoldLimit*>(data);
  const auto hold = held().state_of(limit->number);
  if (!hold) return G_SOURCE_REMOVE;
  if (still_coming(*limit->app, *hold)) return G_SOURCE_CONTINUE;
  const Delivery how =
      hold->waits_for == browser::HoldFor::Field ? Delivery::TextToField : Delivery::AsTyped;
  if (auto keys = held().end_if(limit->number)) {
    deliver_all(*limit->app, hold->window, std::move(*keys), how);
  }
  return G_SOURCE_REMOVE;
}

void check_hold(ShellApp& app, std::uint64_t number) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, kHoldCheckMs, on_hold_check, new HoldLimit{&app, number},
                     [](gpointer p) { delete static_cast<HoldLimit*>(p); });
}

// `since`: the display's time of the event that asks for the field (0: not known); a key typed
// before it is not held, though the engine hands it back to the window after.
void start_hold(ShellApp& app, const std::string& window_label, browser::FieldOpening opening,
                browser::ChromeField field, guint32 since = 0) {
  std::vector<std::string> open_windows;
  if (GtkShell* shell = app.gtk_shell()) open_windows = shell->window_labels();
  const bool running = held().keeps_keys_of(window_label);
  const std::uint64_t number =
      held().hold(window_label, opening, std::move(open_windows), since, field);
  if (!running) check_hold(app, number);
}

void keep(std::string_view window_label, GdkEvent* event) {
  if (event->type == GDK_KEY_PRESS) note_press(&event->key, PressRoute::Held);
  held().keep(window_label, gdk_event_copy(event));
}

constexpr const char* kWatchedKey = "tov-watched-window";

bool is_interface_of(GtkWidget* view, const WatchedWindow& window) {
  GtkShell* shell = window.app->gtk_shell();
  return shell && GTK_WIDGET(shell->web_view(window.label)) == view;
}

// The page the window's keys wait for is still coming, and the user moved on (a click, a
// shortcut of the chrome): the keys go to the page's view now, as it is.
void release_page_keys(ShellApp& app, std::string_view window_label) {
  if (auto keys = held().end_without_field(window_label)) {
    deliver_all(app, window_label, std::move(*keys), Delivery::AsTyped);
  }
}

// Whether the key press is a Return the window's address field takes to open what it holds:
// the interface has the keyboard and the field the user asked for last is the address field.
bool opens_shown_address(const GdkEventKey* event, const WatchedWindow& window,
                         GtkWidget* focus) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
      event->keyval != GDK_KEY_ISO_Enter)
    return false;
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (mods & (GDK_CONTROL_MASK | GDK_META_MASK | GDK_SUPER_MASK)) return false;
  if (held().asked_last(window.label) != browser::ChromeField::Address) return false;
  return focus && is_interface_of(focus, window);
}

// A release goes where its press went: held behind it, or to the widget that got it.
gboolean on_key_release(GtkWidget* window, std::string_view window_label, GdkEventKey* event) {
  const auto route = route_of_release(event);
  if (!route) return FALSE;
  if (*route == PressRoute::Held && held().keeps_keys_of(window_label)) {
    held().keep(window_label, gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
  }
  GtkWidget* widget = *route == PressRoute::Widget
                          ? GTK_WIDGET(g_weak_ref_get(&presses()[event->hardware_keycode]->widget))
                          : nullptr;
  presses().erase(event->hardware_keycode);
  if (*route == PressRoute::Inserted || *route == PressRoute::Taken ||
      *route == PressRoute::Dropped)
    return TRUE;
  if (!widget) return FALSE;
  gboolean taken = FALSE;
  if (widget != gtk_window_get_focus(GTK_WINDOW(window)) && gtk_widget_get_realized(widget)) {
    gtk_widget_event(widget, reinterpret_cast<GdkEvent*>(event));
    taken = TRUE;
  }
  g_object_unref(widget);
  return taken;
}

gboolean on_window_key(GtkWidget* widget, GdkEventKey* event, gpointer user) {
  const auto* window = static_cast<WatchedWindow*>(user);
  auto* as_event = reinterpret_cast<GdkEvent*>(event);
  // The view that sent it back waits to let it pass.
  if (sent_to_engine(event)) return FALSE;
  if (event->type == GDK_KEY_RELEASE) return on_key_release(widget, window->label, event);
  if (event->type != GDK_KEY_PRESS) return FALSE;
  const auto intent = shortcut_of(event);
  if (held().keeps_key(window->label, event->time)) {
    // A move of the user's in the chrome (another tab, another field, a new window) while the
    // page they opened is still coming: what they typed for the page goes to it now, as it is,
    // and the shortcut does what it does. Keys for the page itself (save, print, zoom) wait with
    // the rest.
    if (!(intent && !browser::acts_on_page(*intent) &&
          held().holds_for_named_page(window->label))) {
      keep(window->label, as_event);
      return TRUE;
    }
    release_page_keys(*window->app, window->label);
  }
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
  note_press(event, PressRoute::Widget, focus);
  if (opens_shown_address(event, *window, focus)) {
    // The Return itself goes on to the address field; what is typed after it is the page's.
    if (auto number = held().hold_for_page(window->label, event->time)) {
      check_hold(*window->app, *number);
    }
    return FALSE;
  }
  if (!intent) return FALSE;
  auto state = window->app->try_state<browser::BrowserState>();
  if (!state) return FALSE;
  if (*intent == "close-tab" && browser::closes_tabs(*state, window->label)) {
    // What is typed next is for the tab shown once this one has gone, not for the page going
    // (whose view takes the keys it was sent with it) nor for the chrome as it still shows it.
    if (auto number = held().hold_for_page(window->label, event->time)) {
      check_hold(*window->app, *number);
    }
    return FALSE;
  }
  const auto opening = browser::keys_after_shortcut(*state, window->label, *intent);
  const auto field = browser::chrome_field_opened_by(*intent);
  if (opening && field) start_hold(*window->app, window->label, *opening, *field, event->time);
  // The shortcut itself goes on to whoever takes it: the page's view, or the interface.
  return FALSE;
}

// Whether the button event lands on one of the window's new-tab buttons.
bool on_new_tab_button(GtkWidget* view, const GdkEventButton* button, std::string_view label) {
  auto it = new_tab_buttons().find(label);
  if (it == new_tab_buttons().end() || !button->window) return false;
  // From the window the event names to the view's, through the screen: the event may name
  // another window of the toplevel than the view's own.
  GdkWindow* own = gtk_widget_get_window(view);
  if (!own) return false;
  gint event_x = 0, event_y = 0, view_x = 0, view_y = 0;
  gdk_window_get_root_coords(button->window, static_cast<gint>(std::floor(button->x)),
                             static_cast<gint>(std::floor(button->y)), &event_x, &event_y);
  gdk_window_get_root_coords(own, 0, 0, &view_x, &view_y);
  gint x = event_x - view_x, y = event_y - view_y;
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    x -= allocation.x;
    y -= allocation.y;
  }
  return std::any_of(it->second.begin(), it->second.end(), [&](const GdkRectangle& r) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  });
}

// A page's view takes the keyboard: the interface lets go of the caret in its fields, which
// would otherwise show the focus the keys no longer follow.
void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer user) {
  const auto* window = static_cast<WatchedWindow*>(user);
  if (!widget || !WEBKIT_IS_WEB_VIEW(widget) || is_interface_of(widget, *window)) return;
  held().page_took_keyboard(window->label);
  window->app->deliver(Reach::WindowOnly, window->label, "page-took-keyboard", "null");
}

// A click while the keys are held for the window waits behind them: the keys reach their field
// first, then the click goes where it was made, and moves the keyboard if it does.
gboolean on_view_button(GtkWidget* view, GdkEventButton* button, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  const auto* window =
      top ? static_cast<WatchedWindow*>(g_object_get_data(G_OBJECT(top), kWatchedKey)) : nullptr;
  if (!window) return FALSE;
  auto* event = reinterpret_cast<GdkEvent*>(button);
  auto& buttons = held_buttons();
  // A click while the page the keys wait for is still coming: the user moved on (to stop it,
  // to another tab); the keys go to the page now, then the click where it was made.
  if (event->type == GDK_BUTTON_PRESS && held().holds_for_named_page(window->label)) {
    release_page_keys(*window->app, window->label);
  }
  if (button->button == 1 && is_interface_of(view, *window)) {
    const bool on_new_tab = on_new_tab_button(view, button, window->label);
    if (event->type == GDK_BUTTON_PRESS && on_new_tab && !held().keeps_keys_of(window->label)) {
      // The press goes on to the interface, whose click opens the tab: the keys typed from
      // now on are the new tab's address field's.
      new_tab_press() = window->label;
      start_hold(*window->app, window->label, browser::FieldOpening::ThisWindow,
                 browser::ChromeField::Address, button->time);
      return FALSE;
    }
    if (event->type == GDK_BUTTON_RELEASE && new_tab_press() == window->label) {
      new_tab_press().reset();
      // Let go away from the button: no click, no tab, and the keys go where the keyboard is.
      if (!on_new_tab) release_keys_without_field(*window->app, window->label);
      return FALSE;
    }
  }
  if (event->type == GDK_BUTTON_RELEASE) {
    auto it = std::find(buttons.begin(), buttons.end(), button->button);
    if (it == buttons.end()) return FALSE;
    buttons.erase(it);
    if (!held().keeps_keys_of(window->label)) return FALSE;
    held().keep(window->label, gdk_event_copy(event));
    return TRUE;
  }
  if (!held().keeps_keys_of(window->label)) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) buttons.push_back(button->button);
  held().keep(window->label, gdk_event_copy(event));
  return TRUE;
}

}  // namespace

void watch_chrome_keys(ShellApp& app, GtkWindow* window, const std::string& window_label) {
  auto* watched = new WatchedWindow{&app, window_label};
  const auto forget = [](gpointer p, GClosure*) { delete static_cast<WatchedWindow*>(p); };
  g_signal_connect_data(window, "key-press-event", G_CALLBACK(on_window_key), watched, forget,
                        GConnectFlags{});
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_window_key), watched);
  g_signal_connect_after(window, "set-focus", G_CALLBACK(on_set_focus), watched);
  g_signal_connect(window, "move-focus", G_CALLBACK(on_move_focus), nullptr);
  g_object_set_data(G_OBJECT(window), kWatchedKey, watched);
  // Until its interface has drawn itself nothing in the window takes a key: what the user types
  // meanwhile (a shortcut, an address) waits for it.
  if (auto number = held().hold_until_drawn(window_label)) check_hold(app, *number);
  // A window that goes while keys are held for its field: no field of it comes, and no other
  // window's field is theirs.
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer label) {
        if (auto keys = held().end_with_window(*static_cast<std::string*>(label))) {
          drop(std::move(*keys));
        }
      }),
      new std::string(window_label),
      [](gpointer label, GClosure*) { delete static_cast<std::string*>(label); }, GConnectFlags{});
}

void watch_view_clicks(GtkWidget* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_view_button), nullptr);
}

void field_gave_keyboard_back(ShellApp& app, std::string_view window_label,
                              browser::ChromeField field) {
  auto keys = held().end_for(window_label, field);
  if (keys) deliver_all(app, window_label, std::move(*keys));
}

void field_took_caret(ShellApp& app, std::string_view window_label, browser::ChromeField field) {
  auto keys = held().field_took_caret(window_label, field);
  if (keys) deliver_all(app, window_label, std::move(*keys));
}

bool page_takes_keyboard_from(std::string_view window_label, browser::ChromeField field) {
  return held().page_takes_keyboard_from(window_label, field);
}

void note_key_taken(const GdkEventKey* event) {
  note_press(event, PressRoute::Taken);
}

void note_field_caret(std::string_view window_label, bool has_caret) {
  if (has_caret) {
    fields_with_caret().emplace(window_label);
    held().caret_in_unnamed_field(window_label);
  } else if (auto it = fields_with_caret().find(window_label); it != fields_with_caret().end()) {
    fields_with_caret().erase(it);
  }
}

bool field_has_caret(std::string_view window_label) {
  return fields_with_caret().contains(window_label);
}

void hold_keys_for_field(ShellApp& app, std::string_view window_label) {
  if (held().keeps_keys_of(window_label)) return;
  start_hold(app, std::string(window_label), browser::FieldOpening::ThisWindow,
             browser::ChromeField::Address);
}

void release_keys_without_field(ShellApp& app, std::string_view window_label) {
  auto keys = held().end_without_field(window_label);
  if (keys) deliver_all(app, window_label, std::move(*keys));
}

void interface_drawn(ShellApp& app, std::string_view window_label) {
  if (auto keys = held().end_when_drawn(window_label)) {
    deliver_all(app, window_label, std::move(*keys), Delivery::AsTyped);
  }
}

void keys_for_shown_page(ShellApp& app, std::string_view window_label,
                         const std::optional<std::string>& view) {
  if (view) {
    held().page_coming(window_label, *view);
  } else if (auto keys = held().page_shown(window_label)) {
    deliver_all(app, window_label, std::move(*keys), Delivery::AsTyped);
  }
}

void address_field_left(std::string_view window_label) {
  held().field_left(window_label, browser::ChromeField::Address);
}

namespace {

// The engine's way to say a document has been drawn: a frame after its content was parsed (its
// autofocus field has the focus by then, and Page Down has a page to move). Run apart from the
// page's own scripts.
constexpr const char* kDrawnBody = R"js(return new Promise((done) => {
  const drawn = () => requestAnimationFrame(() => setTimeout(() => done(true)));
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', drawn, { once: true });
  else drawn();
});)js";
constexpr const char* kKeysWorld = "tovrelin-keys";

// Each view's documents, counted as they commit, so that a late answer about a document the
// view has left says nothing about the one it shows. Main thread.
std::map<std::string, std::uint64_t, std::less<>>& page_documents() {
  static auto* documents = new std::map<std::string, std::uint64_t, std::less<>>();
  return *documents;
}

struct DrawnAsk {
  ShellApp* app;
  std::string view_label;
  std::uint64_t document;
};

void deliver_to_page(ShellApp& app, std::string_view view_label) {
  if (auto ready = held().page_ready(view_label)) {
    deliver_all(app, ready->first, std::move(ready->second), Delivery::AsTyped);
  }
}

void on_page_drawn(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DrawnAsk> ask(static_cast<DrawnAsk*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    // The document went before it was drawn: the next one, or the load's end, says.
    g_error_free(error);
    return;
  }
  auto it = page_documents().find(ask->view_label);
  if (it == page_documents().end() || it->second != ask->document) return;
  deliver_to_page(*ask->app, ask->view_label);
}

}  // namespace

void page_committed(ShellApp& app, std::string_view view_label, WebKitWebView* view) {
  const std::uint64_t document = ++page_documents()[std::string(view_label)];
  if (!held().awaits_page(view_label)) return;
  // A view made for an address shows an empty document first: not the page the keys are for.
  const char* address = webkit_web_view_get_uri(view);
  if (address && g_str_equal(address, "about:blank")) return;
  held().page_committed(view_label);
  webkit_web_view_call_async_javascript_function(
      view, kDrawnBody, -1, nullptr, kKeysWorld, nullptr, nullptr, on_page_drawn,
      new DrawnAsk{&app, std::string(view_label), document});
}

void page_load_ended(ShellApp& app, std::string_view view_label, PageLoadEnd end) {
  switch (end) {
    case PageLoadEnd::Finished:
      deliver_to_page(app, view_label);
      break;
    case PageLoadEnd::Unshown:
      // Nothing of its own came (a download, a load cancelled): the keys go to what the view
      // shows.
      if (auto keys = held().page_gone(view_label)) {
        deliver_all(app, keys->first, std::move(keys->second), Delivery::AsTyped);
      }
      break;
    case PageLoadEnd::Failed:
      // The failure page is the interface's: its view goes, and the keys go where the window's
      // keyboard is once the failure page is shown.
      break;
  }
}

void page_view_gone(ShellApp&, std::string_view view_label) {
  if (auto it = page_documents().find(view_label); it != page_documents().end()) {
    page_documents().erase(it);
  }
  held().page_view_gone(view_label);
}

std::optional<browser::HoldEnd> last_hold_end() {
  return held().last_end();
}

void set_new_tab_buttons(std::string_view window_label, std::vector<GdkRectangle> buttons) {
  if (buttons.empty()) {
    if (auto it = new_tab_buttons().find(window_label); it != new_tab_buttons().end()) {
      new_tab_buttons().erase(it);
    }
    return;
  }
  new_tab_buttons().insert_or_assign(std::string(window_label), std::move(buttons));
}

void note_tab_left(GtkWindow* window, std::string_view window_label, std::string_view view_label) {
  auto& left = tabs_left_with_caret();
  if (auto it = left.find(view_label); it != left.end()) left.erase(it);
  if (!window || !field_has_caret(window_label)) return;
  GtkWidget* focus = gtk_window_get_focus(window);
  const auto* watched =
      static_cast<WatchedWindow*>(g_object_get_data(G_OBJECT(window), kWatchedKey));
  if (focus && watched && is_interface_of(focus, *watched)) {
    left.emplace(std::string(view_label), std::string(window_label));
  }
}

bool keys_back_to_field(ShellApp& app, std::string_view window_label, std::string_view view_label,
                        browser::TabSwitch how) {
  auto& left = tabs_left_with_caret();
  auto it = left.find(view_label);
  const bool left_with_field = it != left.end();
  if (left_with_field) left.erase(it);
  GtkShell* shell = app.gtk_shell();
  if (!shell || !shell->has_window(window_label)) return false;
  // A tab that comes on its own while the user types in the address field (it has the keyboard
  // since they asked for it) takes the keyboard only when the interface says the field has let
  // the caret go: the address typed is the field's.
  GtkWindow* top = shell->gtk_window(window_label);
  WebKitWebView* interface = shell->web_view(window_label);
  const bool typing_in_address = how == browser::TabSwitch::OnItsOwn &&
                                 held().asked_last(window_label) == browser::ChromeField::Address &&
                                 top && interface &&
                                 gtk_window_get_focus(top) == GTK_WIDGET(interface);
  if (!left_with_field && !typing_in_address) return false;
  shell->focus_view(window_label);
  // The user asked for a field of the window before the tab came back (Ctrl+L, Ctrl+F): that
  // field takes the caret and the keys typed for it, not the one the tab was left with.
  if (held().holds_for_own_field(window_label)) return true;
  if (!held().keeps_keys_of(window_label)) {
    start_hold(app, std::string(window_label), browser::FieldOpening::ThisWindow,
               browser::ChromeField::Returned);
  }
  // A tab that came on its own does not take the caret from a field the user types in.
  const Json said = {{"userMove", how == browser::TabSwitch::UserMove},
                     {"leftWithField", left_with_field}};
  app.deliver(Reach::WindowOnly, window_label, "keys-back-to-field", said.dump());
  return true;
}

void forget_tab(std::string_view view_label) {
  auto& left = tabs_left_with_caret();
  if (auto it = left.find(view_label); it != left.end()) left.erase(it);
}

void forget_tabs_left(std::string_view window_label) {
  std::erase_if(tabs_left_with_caret(),
                [&](const auto& left) { return left.second == window_label; });
}

}  // namespace tov::platform
