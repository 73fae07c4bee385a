#include "platform/keys/engine_keys.h"

#include <array>
#include <cstddef>

namespace tov::platform {

namespace {

// An event is told apart by what the display gave it: its kind, time and key.
struct SentKey {
  GWeakRef view;
  GdkEventType type = GDK_NOTHING;
  guint32 time = 0;
  guint16 keycode = 0;
  guint keyval = 0;
  guint state = 0;
};

// The engine answers a key within moments, but a loaded machine may keep a page's process from
// answering for seconds while the user types on: a key forgotten before it came back would be
// taken for a new one, and go to whatever has the keyboard by then (a field of the chrome).
constexpr std::size_t kKept = 512;

struct SentKeys {
  SentKeys() {
    for (auto& key : keys) g_weak_ref_init(&key.view, nullptr);
  }
  std::array<SentKey, kKept> keys;
  std::size_t next = 0;
};

bool g_returning = false;

SentKeys& sent_keys() {
  static SentKeys* keys = new SentKeys();  // main thread only, lives as long as the program
  return *keys;
}

bool same_event(const SentKey& key, const GdkEventKey* event) {
  return key.type == event->type && key.time == event->time &&
         key.keycode == event->hardware_keycode && key.keyval == event->keyval &&
         key.state == event->state;
}

SentKey* find_sent(const GdkEventKey* event) {
  for (auto& key : sent_keys().keys) {
    if (key.type != GDK_NOTHING && same_event(key, event)) return &key;
  }
  return nullptr;
}

gboolean on_key(GtkWidget* view, GdkEventKey* event, gpointer) {
  // A key given back to its view is already noted.
  if (find_sent(event)) return FALSE;
  SentKeys& keys = sent_keys();
  SentKey& key = keys.keys[keys.next];
  keys.next = (keys.next + 1) % kKept;
  g_weak_ref_set(&key.view, view);
  key.type = event->type;
  key.time = event->time;
  key.keycode = event->hardware_keycode;
  key.keyval = event->keyval;
  key.state = event->state;
  return FALSE;
}

// A key the engine hands back goes to the toolkit's grab while one holds the keyboard (a modal
// dialog over the view's window, opened by the key before it: Ctrl+S's save dialog while S and
// Ctrl come up). The view never saw it again, so it swallowed the first key the user typed into
// it once the dialog had closed. Such a key goes back to its view, which lets it pass unseen.
// The key the engine hands back goes to the view that sent it when `elsewhere(view)` says it
// would reach another widget; answers whether it did.
template <typename Elsewhere>
gboolean back_to_sender(GdkEventKey* event, Elsewhere&& elsewhere) {
  SentKey* sent = find_sent(event);
  if (!sent) return FALSE;
  GtkWidget* view = GTK_WIDGET(g_weak_ref_get(&sent->view));
  if (!view) return FALSE;
  gboolean taken = FALSE;
  if (elsewhere(view)) {
    g_returning = true;
    gtk_widget_event(view, reinterpret_cast<GdkEvent*>(event));
    g_returning = false;
    taken = TRUE;
  }
  g_object_unref(view);
  return taken;
}

gint on_key_snoop(GtkWidget* grab_widget, GdkEventKey* event, gpointer) {
  return back_to_sender(event, [&](GtkWidget* view) {
    return grab_widget && grab_widget != view && !gtk_widget_is_ancestor(view, grab_widget) &&
           gtk_widget_get_toplevel(grab_widget) != gtk_widget_get_toplevel(view);
  });
}

}  // namespace

void watch_engine_keys(GtkWidget* view) {
  static const bool snooping = [] {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_key_snooper_install(on_key_snoop, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return true;
  }();
  (void)snooping;
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), nullptr);
}

gboolean return_engine_key(GtkWidget* window, GdkEventKey* event, gpointer) {
  // The view that has the focus gets the key as usual.
  return back_to_sender(
      event, [&](GtkWidget* view) { return view != gtk_window_get_focus(GTK_WINDOW(window)); });
}

bool sent_to_engine(const GdkEventKey* event) {
  return find_sent(event) != nullptr;
}

bool returning_engine_key() {
  return g_returning;
}

}  // namespace tov::platform
