#include "platform/chrome_keys.h"

#include <optional>
#include <string>
#include <vector>

#include "browser/keys/held_keys.h"
#include "browser/keys/shortcut_keys.h"
#include "browser/model/browser_state.h"
#include "platform/engine_keys.h"
#include "platform/gtk_shell.h"
#include "platform/shell_app.h"

namespace tov::platform {

namespace {

// Every field shows within moments; a field that never says so (the interface failed to open
// it) does not keep the keyboard forever: the keys then go wherever the keyboard is. Generous,
// as a loaded machine may take seconds to draw a new window.
constexpr guint kHoldLimitMs = 15000;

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

// Hands the key to the window `to` as if typed now: its focused widget gets it. A key typed in
// another window (before a new window came up) is the new window's now. None: dropped.
void deliver(GtkWindow* to, GdkEvent* event) {
  GdkWindow* target = to ? gtk_widget_get_window(GTK_WIDGET(to)) : nullptr;
  if (target) {
    if (event->key.window != target) {
      if (event->key.window) g_object_unref(event->key.window);
      event->key.window = GDK_WINDOW(g_object_ref(target));
    }
    gtk_main_do_event(event);
  }
  gdk_event_free(event);
}

void deliver_all(ShellApp& app, std::string_view window_label, std::vector<GdkEvent*> keys) {
  GtkShell* shell = app.gtk_shell();
  GtkWindow* to = shell ? shell->gtk_window(window_label) : nullptr;
  held().deliver_in_order(std::move(keys), [to](GdkEvent* event) { deliver(to, event); });
}

gboolean on_hold_limit(gpointer data) {
  const auto* limit = static_cast<HoldLimit*>(data);
  const auto origin = held().held_for();
  auto keys = held().end_if(limit->number);
  if (!keys || !origin) return G_SOURCE_REMOVE;
  // The window the user has in front, else the one the shortcut was pressed in.
  std::string to = *origin;
  if (GtkShell* shell = limit->app->gtk_shell()) {
    for (const auto& label : shell->window_labels()) {
      if (shell->is_focused(label)) to = label;
    }
  }
  deliver_all(*limit->app, to, std::move(*keys));
  return G_SOURCE_REMOVE;
}

void start_hold(ShellApp& app, const std::string& window_label, browser::FieldOpening opening) {
  const std::uint64_t number = held().hold(window_label, opening);
  g_timeout_add_full(G_PRIORITY_DEFAULT, kHoldLimitMs, on_hold_limit, new HoldLimit{&app, number},
                     [](gpointer p) { delete static_cast<HoldLimit*>(p); });
}

gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer user) {
  // A key the engine hands back: the view that sent it waits to let it pass.
  if (sent_to_engine(event)) return FALSE;
  if (held().holding()) {
    held().keep(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
  }
  if (event->type != GDK_KEY_PRESS) return FALSE;
  const auto intent = shortcut_of(event);
  if (!intent) return FALSE;
  const auto* window = static_cast<WatchedWindow*>(user);
  auto state = window->app->try_state<browser::BrowserState>();
  if (!state) return FALSE;
  if (const auto opening = browser::keys_after_shortcut(*state, window->label, *intent)) {
    start_hold(*window->app, window->label, *opening);
  }
  // The shortcut itself goes on to whoever takes it: the page's view, or the interface.
  return FALSE;
}

}  // namespace

void watch_chrome_keys(ShellApp& app, GtkWindow* window, const std::string& window_label) {
  auto* watched = new WatchedWindow{&app, window_label};
  const auto forget = [](gpointer p, GClosure*) { delete static_cast<WatchedWindow*>(p); };
  g_signal_connect_data(window, "key-press-event", G_CALLBACK(on_window_key), watched, forget,
                        GConnectFlags{});
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_window_key), watched);
}

void release_held_keys(ShellApp& app, std::string_view window_label) {
  auto keys = held().end_for(window_label);
  if (keys) deliver_all(app, window_label, std::move(*keys));
}

}  // namespace tov::platform
