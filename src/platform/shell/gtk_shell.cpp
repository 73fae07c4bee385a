/*
 * Keeps the program's windows and web views in two maps that share one set of labels: a window
 * record pairs a native window with its interface view, and a content record names the window its
 * view lies over. Callbacks from a window or its interface carry only the label and look the
 * record up again, so one that comes late finds nothing rather than a dead object. A window is
 * built hidden, shown directly or once its interface has drawn, and leaves through
 * on_window_destroyed, which empties the maps before listeners hear of it. Messages from an
 * interface go to the app's bridge and are counted until answered.
 */
#include "platform/shell/gtk_shell.h"

#include <algorithm>
#include <filesystem>

#include "base/build_config.h"
#include "base/paths.h"
#include "platform/desktop/deep_links.h"
#include "platform/ground/generated.h"
#include "platform/ground/main_thread.h"
#include "platform/ground/trace.h"
#include "platform/keys/engine_keys.h"
#include "platform/shell/chrome_keys.h"
#include "platform/shell/content_view_end.h"
#include "platform/shell/page_fullscreen.h"
#include "platform/shell/shell_app.h"
#include "platform/windows/window_placement.h"
#include "platform/windows/window_state_keeper.h"

namespace tov::platform {

namespace {

constexpr const char* kFocusEvent = "window-focus-changed";
constexpr const char* kMaximizedEvent = "window-maximized-changed";

// The data of a window's show timer. It holds the label, not a record, because the window may be
// destroyed before the time is up; the timer's destroy notify frees it.
struct PendingShow {
  GtkShell* shell;
  std::string label;
};

// The window icon: the product mark at its largest size; the window manager scales it down.
GdkPixbuf* default_icon() {
  auto icons = generated::bundle_icons();
  // Without an icon the constructor keeps null, and create_window then leaves the window's icon
  // unset.
  if (icons.empty()) return nullptr;
  const auto& icon = icons.back();
  // The stream reads the built-in bytes in place, without a copy or a free function, so the pixbuf
  // must be decoded before the stream is released.
  GInputStream* stream = g_memory_input_stream_new_from_data(icon.data, icon.length, nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return pixbuf;
}

}  // namespace

// The interface context is made here because create_window builds each interface view from it. The
// automation callback goes through web_view at the time of the request, so it answers null while
// the main window does not exist.
GtkShell::GtkShell(ShellApp& app, const AppContext& context, Options options)
    : m_app(app),
      m_context(context),
      m_options(std::move(options)),
      m_keys(std::make_unique<ChromeKeys>(app)) {
  InterfaceContextOptions interface_options;
  interface_options.data_dir = m_options.interface_data_dir;
  interface_options.automation = m_options.automation;
  interface_options.product_name = m_context.product_name;
  interface_options.version = m_context.version;
  m_interface = std::make_unique<InterfaceContext>(interface_options);
  // Until the browser installs its own, a session drives the main window and gets no others.
  m_interface->set_automation_view([this](AutomationRequest request) -> WebKitWebView* {
    if (request != AutomationRequest::FirstView) return nullptr;
    return web_view(m_context.main_window.label);
  });
  // With no state file there is no keeper and no place is remembered, which is why the uses of
  // m_keeper elsewhere test it first.
  if (!m_options.window_state_file.empty()) {
    m_keeper = std::make_unique<WindowStateKeeper>(m_options.window_state_file);
    m_keeper->load();
  }
  m_icon = default_icon();
}

GtkShell::~GtkShell() {
  // Windows go first (a window's destructor no longer reports back), then the views.
  auto windows = std::move(m_windows);
  // A moved-from map has no promised content. Clearing it makes lookups by label find no window
  // while the records below are torn down.
  m_windows.clear();
  for (auto& [label, record] : windows) {
    cancel_pending_show(record);
    // The pending timer has gone by now: it holds a plain pointer to this shell and must not fire
    // after it.
    record.native.reset();
    record.interface.reset();
    m_app.listeners().remove_view(label);
  }
  // Drops the reference that attach_content_view took for the record.
  for (auto& [label, record] : m_contents) g_object_unref(record.view);
  m_contents.clear();
  if (m_default_content_context) g_object_unref(m_default_content_context);
  if (m_icon) g_object_unref(m_icon);
}

// ---- Windows ----------------------------------------------------------------------------------

Status GtkShell::create_window(const WindowSpec& spec) {
  if (spec.label.empty()) return Error{"a window needs a label"};
  // Windows and content views may not share a label, since web_view, listeners and bridge calls
  // find a view by its label alone, and an interface view goes by its window's.
  if (has_window(spec.label) || m_contents.count(spec.label))
    return Error{"a window or web view labelled " + spec.label + " already exists"};
  const WindowTemplate& t = m_context.main_window;
  NativeWindowSpec native_spec;
  native_spec.label = spec.label;
  native_spec.title = spec.title.empty() ? t.title : spec.title;
  // Each size or flag the caller left unset falls back to the main window's template on its own: a
  // width of 800 with no height gives 800 by the template's height.
  native_spec.width = spec.width.value_or(t.width);
  native_spec.height = spec.height.value_or(t.height);
  native_spec.min_width = spec.min_width.value_or(t.min_width);
  native_spec.min_height = spec.min_height.value_or(t.min_height);
  native_spec.decorated = spec.decorated.value_or(t.decorations);
  native_spec.resizable = spec.resizable.value_or(t.resizable);

  // The handlers outlive this call, so they capture a copy of the label and not the caller's spec.
  std::string label = spec.label;
  NativeWindowHandlers handlers;
  // The last reported place and size, shared so that the handler can change it between calls. The
  // size of -1 by -1 matches no real window, so the first configure always reports Resized. Going
  // from 0,0 800x600 to 10,0 800x600 then reports Moved alone.
  auto last = std::make_shared<GdkRectangle>(GdkRectangle{-1, -1, -1, -1});
  handlers.configured = [this, label, last](int x, int y, int width, int height) {
    // The keeper hears of each configure, including those that change neither place nor size and
    // raise no event.
    if (m_keeper) m_keeper->window_configured(label);
    bool moved = x != last->x || y != last->y;
    bool resized = width != last->width || height != last->height;
    *last = GdkRectangle{x, y, width, height};
    if (moved) notify(WindowEventKind::Moved, label);
    if (resized) notify(WindowEventKind::Resized, label);
  };
  handlers.focus_changed = [this, label](bool focused) {
    // Losing the focus does not clear this, so place_beside still has an anchor when another
    // program is in front. It is cleared when the window is destroyed.
    if (focused) m_last_active = label;
    m_app.deliver(Reach::WindowOnly, label, kFocusEvent, focused ? "true" : "false");
    notify(focused ? WindowEventKind::Focused : WindowEventKind::Unfocused, label);
  };
  handlers.scale_changed = [this, label] { notify(WindowEventKind::ScaleChanged, label); };
  // The keeper hears of full screen in steps: hold_place when it is asked for, then
  // fullscreen_seen and fullscreen_left as the window's state changes. The request has to be
  // caught here, because state_changed speaks only after the window has changed.
  handlers.fullscreen_asked = [this, label](bool fullscreen) {
    auto* w = native(label);
    if (!m_keeper || !w) return;
    if (fullscreen) {
      m_keeper->hold_place(label, w->window());
    } else if (!w->fullscreen()) {
      // It never went full screen: nothing will say that it left.
      m_keeper->fullscreen_left(label);
    }
  };
  handlers.state_changed = [this, label](GdkWindowState changed, GdkWindowState now) {
    // `changed` says which state bits differ and `now` holds their new values. A full-screen bit
    // in `now` that is not in `changed` is old news, so both are tested.
    if (m_keeper && (changed & GDK_WINDOW_STATE_FULLSCREEN)) {
      if (now & GDK_WINDOW_STATE_FULLSCREEN) {
        m_keeper->fullscreen_seen(label);
      } else {
        m_keeper->fullscreen_left(label);
      }
    }
    // Other state changes, such as losing the focus, must not send the maximized event again.
    if (!(changed & GDK_WINDOW_STATE_MAXIMIZED)) return;
    const bool maximized = (now & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    // The window's own Maximize button names what it does next.
    m_app.deliver(Reach::WindowOnly, label, kMaximizedEvent, maximized ? "true" : "false");
    if (m_keeper) m_keeper->maximized_changed(label, maximized);
  };
  handlers.close_requested = [this, label] {
    // The mark left by close_window counts for one close only: it is taken off here whether or not
    // a guard is set, so the user's next close is guarded again.
    const bool unguarded = m_unguarded_closes.erase(label) > 0;
    // True keeps the window open, and the guard has taken the close over; false at the end lets it
    // go on.
    if (!unguarded && m_close_guard && m_close_guard(label)) return true;
    // The window's place must be taken now, while it still has one: by the time of the destroyed
    // handler it can no longer be asked.
    if (m_keeper) {
      if (auto* w = native(label)) m_keeper->take(label, w->window());
    }
    return false;
  };
  handlers.destroyed = [this, label] { on_window_destroyed(label); };

  InterfaceViewHandlers view_handlers;
  view_handlers.message = [this, label](std::string message, BridgeReply reply) {
    on_interface_message(label, std::move(message), std::move(reply));
  };
  // A new document starts with no listeners; those of the document it replaces would otherwise
  // still be sent events.
  view_handlers.new_document = [this, label] { m_app.listeners().remove_view(label); };
  // A page's own request to close counts only under automation, and then goes past the close
  // guard.
  view_handlers.close_request = [this, label] {
    if (m_options.automation) close_window(label);
  };
  view_handlers.ready_to_draw = [this, label] { on_interface_drawn(label); };
  // The interface's web process is the slowest part of a window to start: its load begins
  // before the native window is built, so the two overlap.
  WindowRecord record;
  // The view keeps a reference to the shared interface context, and its handlers may run before
  // the record is in the map; they then find no window and return or answer with an error.
  record.interface = std::make_unique<InterfaceView>(*m_interface, label, std::move(view_handlers));
  record.interface->load_start_page(t.url);
  record.native = std::make_unique<NativeWindow>(native_spec, std::move(handlers));
  // Keys typed right after a shortcut that opens a field of the chrome wait for the field.
  m_keys->watch_window(record.native->window(), label);
  // The interface's own keys come back from its engine too, like a page's.
  watch_engine_keys(record.interface->widget());
  ChromeKeys::watch_view_clicks(record.interface->widget());
  if (m_icon) gtk_window_set_icon(record.native->window(), m_icon);

  record.native->set_main_view(record.interface->widget());
  // A remembered place wins over the cascade. Both are settled before the window is realized
  // below.
  const bool remembered = m_keeper && m_keeper->apply(label, record.native->window());
  if (!remembered) place_beside(record.native->window(), spec.beside);
  // Laid out at its size while still hidden, so the interface is ready to draw when shown.
  gtk_widget_realize(GTK_WIDGET(record.native->window()));
  // Moving the record leaves the native window and the interface view at their addresses, as the
  // record owns them by pointer. Until this line native(label) answers null for the new window.
  m_windows.emplace(label, std::move(record));
  return ok_status();
}

// Cascades a new window from `beside`, or from the last active window when `beside` names none.
// With no visible anchor or no known monitor the window is not moved, and its place is left to the
// window manager.
void GtkShell::place_beside(GtkWindow* window, const std::string& beside) {
  NativeWindow* anchor = native(beside);
  if (!anchor) anchor = native(m_last_active);
  if (!anchor || !gtk_widget_get_visible(GTK_WIDGET(anchor->window()))) return;
  GtkWindow* from = anchor->window();
  Frame frame;
  gtk_window_get_position(from, &frame.x, &frame.y);
  gtk_window_get_size(from, &frame.width, &frame.height);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(from));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(from));
  // An anchor that has no GDK window yet is on no monitor, so there is no work area to keep
  // within.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) return;
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  // The new window is not shown yet, so this is the size it is going to ask for.
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const Frame placed =
      cascade_beside(frame, width, height, Frame{work.x, work.y, work.width, work.height});
  gtk_window_move(window, placed.x, placed.y);
}

// The one lookup that hides windows on their way out: null for an unknown label and also for a
// record whose native window is no longer alive. Methods that act on a window start here and do
// nothing, or answer empty or an error, on null.
NativeWindow* GtkShell::native(std::string_view label) const {
  auto it = m_windows.find(label);
  if (it == m_windows.end() || !it->second.native || !it->second.native->alive()) return nullptr;
  return it->second.native.get();
}

bool GtkShell::has_window(std::string_view label) const {
  return native(label) != nullptr;
}

std::vector<std::string> GtkShell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, record] : m_windows)
    if (record.native && record.native->alive()) labels.push_back(label);
  return labels;
}

// Shows at once and gives up any wait for the interface, so the timer cannot reveal the window a
// second time. A focus asked for during the wait is given up with it.
void GtkShell::show_window(std::string_view label) {
  auto* w = native(label);
  if (!w) return;
  if (auto it = m_windows.find(label); it != m_windows.end()) cancel_pending_show(it->second);
  gtk_widget_show(GTK_WIDGET(w->window()));
}

// Shows the window when its interface has drawn or when the time limit runs out, whichever comes
// first. Both ways end in reveal, which stops the other.
void GtkShell::show_window_when_drawn(std::string_view label) {
  auto it = m_windows.find(label);
  auto* w = native(label);
  if (!w || it == m_windows.end()) return;
  WindowRecord& record = it->second;
  // Nothing to wait for. A visible window goes this way too, so that no timer is started for it.
  if (record.drawn || gtk_widget_get_visible(GTK_WIDGET(w->window()))) {
    reveal(it->first, "its interface was ready");
    return;
  }
  // A repeated request keeps the first timer: the limit runs from the first one and is not
  // extended.
  if (record.show_pending) return;
  record.show_pending = true;
  record.show_limit = g_timeout_add_full(
      // How long a window waits for its interface before it is shown all the same.
      G_PRIORITY_DEFAULT, config::window_draw_wait_ms(),
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<PendingShow*>(data);
        auto found = pending->shell->m_windows.find(pending->label);
        if (found != pending->shell->m_windows.end()) {
          // The source ends by its return value, so its id is cleared before reveal, where
          // cancel_pending_show would otherwise try to remove it.
          found->second.show_limit = 0;
          pending->shell->reveal(pending->label, "its interface did not say it was ready in time");
        }
        return G_SOURCE_REMOVE;
      },
      new PendingShow{this, std::string(label)},
      [](gpointer data) { delete static_cast<PendingShow*>(data); });
}

// The interface may draw before anyone asks to show the window. It is then only marked as drawn
// and stays hidden, and show_window_when_drawn later reveals it without waiting.
void GtkShell::on_interface_drawn(const std::string& label) {
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return;
  // A window maximized before its interface listened (restored so, or shown before its
  // interface was ready) still has its button say what a click on it does.
  if (auto* w = native(label); w && w->maximized()) {
    m_app.deliver(Reach::WindowOnly, label, kMaximizedEvent, "true");
  }
  // A repeated signal gets no further: the maximized state is sent again, but the window is not
  // revealed and the key handler is not told a second time.
  if (it->second.drawn) return;
  it->second.drawn = true;
  if (it->second.show_pending) reveal(label, "its interface was ready");
  m_keys->interface_drawn(label);
}

void GtkShell::reveal(const std::string& label, const char* why) {
  auto it = m_windows.find(label);
  auto* w = native(label);
  if (!w || it == m_windows.end()) return;
  // Both flags are read before cancel_pending_show, which clears them.
  const bool focus = it->second.focus_pending;
  const bool was_pending = it->second.show_pending;
  // Stops the timer when the interface was the one to arrive first; otherwise the window would be
  // revealed again at the limit, even if hidden since.
  cancel_pending_show(it->second);
  if (was_pending) trace("window " + label + " shown: " + why);
  gtk_widget_show(GTK_WIDGET(w->window()));
  // A focus asked for while the window was hidden is given only now, since focus_window could not
  // present it then.
  if (focus) w->present();
}

// Ends a wait whichever way it is settled. An id of 0 means no timer runs, so a record with
// nothing pending can be passed too.
void GtkShell::cancel_pending_show(WindowRecord& record) {
  if (record.show_limit) g_source_remove(record.show_limit);
  record.show_limit = 0;
  record.show_pending = false;
  record.focus_pending = false;
}

void GtkShell::hide_window(std::string_view label) {
  if (auto* w = native(label)) gtk_widget_hide(GTK_WIDGET(w->window()));
}

void GtkShell::focus_window(std::string_view label) {
  auto* w = native(label);
  if (!w) return;
  // A hidden window is not shown just to be focused. Unless a show is pending, the request is
  // dropped and not kept for a later show.
  if (!gtk_widget_get_visible(GTK_WIDGET(w->window()))) {
    // A window about to be shown takes the focus as it appears.
    if (auto it = m_windows.find(label); it != m_windows.end() && it->second.show_pending)
      it->second.focus_pending = true;
    return;
  }
  w->present();
}

void GtkShell::close_window(std::string_view label) {
  auto* w = native(label);
  if (!w) return;
  // Marks the close as the program's own before asking for it, because the close_requested handler
  // looks for the mark to pass the guard.
  m_unguarded_closes.emplace(label);
  w->close();
}

// Takes the same way as close_window but leaves no mark, so the close guard is asked and may keep
// the window open.
void GtkShell::close_window_as_user(std::string_view label) {
  if (auto* w = native(label)) w->close();
}

void GtkShell::set_window_title(std::string_view label, std::string_view title) {
  if (auto* w = native(label)) gtk_window_set_title(w->window(), std::string(title).c_str());
}

void GtkShell::toggle_maximize(std::string_view label) {
  if (auto* w = native(label)) w->toggle_maximize();
}

void GtkShell::minimize(std::string_view label) {
  if (auto* w = native(label)) w->minimize();
}

void GtkShell::set_fullscreen(std::string_view label, bool fullscreen) {
  if (auto* w = native(label)) w->set_fullscreen(fullscreen);
}

bool GtkShell::is_fullscreen(std::string_view label) const {
  auto* w = native(label);
  return w && w->fullscreen();
}

bool GtkShell::is_visible(std::string_view label) const {
  auto* w = native(label);
  return w && gtk_widget_get_visible(GTK_WIDGET(w->window()));
}

bool GtkShell::is_focused(std::string_view label) const {
  auto* w = native(label);
  return w && w->focused();
}

// No value means that no such window is alive, which a caller can tell from a size.
std::optional<InnerSize> GtkShell::inner_size(std::string_view label) const {
  auto* w = native(label);
  if (!w) return std::nullopt;
  return w->inner_size();
}

Status GtkShell::start_dragging(std::string_view window_label) {
  auto* w = native(window_label);
  if (!w) return Error{"the window is gone"};
  return w->start_move();
}

int GtkShell::add_window_listener(WindowListener listener) {
  // Ids count up and are not reused, so a late removal with an old id cannot hit a newer listener.
  int id = m_next_listener++;
  m_window_listeners.emplace_back(id, std::move(listener));
  return id;
}

void GtkShell::remove_window_listener(int id) {
  std::erase_if(m_window_listeners, [id](const auto& entry) { return entry.first == id; });
}

void GtkShell::notify(WindowEventKind kind, const std::string& label) {
  WindowEvent event{kind, label, {}};
  // A window already out of the map, as for Destroyed, leaves the size at its default.
  if (auto* w = native(label)) event.size = w->inner_size();
  // A listener may add or remove listeners: call a copy.
  auto listeners = m_window_listeners;
  // Because of the copy, a listener removed during this round still gets this event, and one added
  // during it hears only the next.
  for (const auto& [id, listener] : listeners) listener(event);
}

// Takes down what belongs to a destroyed window: its timer, its content views, its listeners and
// the notes kept under its label. A second call for the same label finds no record and does
// nothing.
void GtkShell::on_window_destroyed(const std::string& label) {
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return;
  // Records are taken out of the maps before anyone hears of it.
  WindowRecord record = std::move(it->second);
  // From here lookups by this label fail, so code called below cannot reach the half-destroyed
  // window.
  m_windows.erase(it);
  cancel_pending_show(record);
  // The content views' references are set aside and dropped only after the interface and the
  // native window are gone, so the views outlast the window that holds them.
  std::vector<WebKitWebView*> views;
  for (auto c = m_contents.begin(); c != m_contents.end();) {
    if (c->second.window_label == label) {
      m_app.listeners().remove_view(c->first);
      end_view_engine_state(c->second.view);
      views.push_back(c->second.view);
      // Erasing returns the next entry; stepping on as well would skip one.
      c = m_contents.erase(c);
    } else {
      ++c;
    }
  }
  m_app.listeners().remove_view(label);
  // The label may be used again by a later window, which must not inherit the old one's
  // undelivered events, close mark or last-active place.
  m_app.forget_unheard(label);
  if (m_keeper) m_keeper->forget_window(label);
  m_unguarded_closes.erase(label);
  if (m_last_active == label) m_last_active.clear();
  record.interface.reset();
  record.native.reset();
  for (auto* view : views) g_object_unref(view);
  notify(WindowEventKind::Destroyed, label);
  // Asked after the listeners have run: if one of them opened a new window in answer, the app is
  // not told that the last one closed.
  if (window_labels().empty()) m_app.last_window_closed();
}

void GtkShell::save_window_state() {
  if (m_keeper) m_keeper->save();
}

// ---- The bridge ---------------------------------------------------------------------------------

void GtkShell::on_interface_message(const std::string& label, std::string message,
                                    BridgeReply reply) {
  // The window may have gone between the page's send and this call. The page still gets an answer,
  // so that its call does not wait for ever.
  auto it = m_windows.find(label);
  if (it == m_windows.end() || !it->second.interface) {
    reply(Error{"the window is gone"});
    return;
  }
  // An interface view has its window's label, hence the label twice. Who is calling comes from the
  // record and not from the message.
  BridgeCaller caller{label, label, it->second.interface->origin()};
  // Counted until answered: what the call does on the main thread is done by then (it was
  // posted there before the answer).
  ++m_calls_in_flight[label];
  // The answer may come after this shell has gone, so the callback holds the app and asks it for
  // the shell again instead of keeping `this`.
  ShellApp& app = m_app;
  m_app.bridge().handle(caller, message,
                        [&app, label, reply = std::move(reply)](Result<std::string> answer) {
                          // The count is lowered by work posted to the main thread before the
                          // reply goes out, so it is not touched from wherever the answer arrives.
                          app.post_main([&app, label] {
                            if (GtkShell* shell = app.gtk_shell()) shell->call_answered(label);
                          });
                          reply(std::move(answer));
                        });
}

void GtkShell::call_answered(const std::string& label) {
  auto it = m_calls_in_flight.find(label);
  // With two calls open the count goes from 2 to 1 and stays, then to 0 and is erased. The entry
  // has to go at zero, because interface_busy only looks whether there is one.
  if (it != m_calls_in_flight.end() && --it->second <= 0) m_calls_in_flight.erase(it);
}

// Busy means that a bridge call is unanswered or that the interface view still has keys pending.
bool GtkShell::interface_busy(std::string_view window_label) const {
  if (m_calls_in_flight.find(window_label) != m_calls_in_flight.end()) return true;
  auto it = m_windows.find(window_label);
  return it != m_windows.end() && it->second.interface && it->second.interface->keys_pending();
}

void GtkShell::evaluate_in_interface(std::string_view view_label, const std::string& script) {
  auto it = m_windows.find(view_label);
  if (it == m_windows.end() || !it->second.interface) return;
  it->second.interface->evaluate(script);
}

// ---- Web views
// ------------------------------------------------------------------------------------

GtkWindow* GtkShell::gtk_window(std::string_view window_label) const {
  auto* w = native(window_label);
  return w ? w->window() : nullptr;
}

GdkEvent* GtkShell::last_button_press(std::string_view window_label) const {
  auto* w = native(window_label);
  return w ? w->last_button_press() : nullptr;
}

// Interface views are looked up first, under their window's label, then content views. The native
// window need not be alive for its interface view to be found.
WebKitWebView* GtkShell::web_view(std::string_view view_label) const {
  if (auto it = m_windows.find(view_label); it != m_windows.end() && it->second.interface)
    return it->second.interface->view();
  if (auto* c = content(view_label)) return c->view;
  return nullptr;
}

bool GtkShell::interface_drawn(std::string_view window_label) const {
  auto it = m_windows.find(window_label);
  return it != m_windows.end() && it->second.drawn;
}

// Searches by pointer through both maps. A view that is not attached yet, such as one a factory
// has just made, has no label.
std::optional<std::string> GtkShell::label_of(WebKitWebView* view) const {
  for (const auto& [label, record] : m_windows)
    if (record.interface && record.interface->view() == view) return label;
  for (const auto& [label, record] : m_contents)
    if (record.view == view) return label;
  return std::nullopt;
}

const GtkShell::ContentRecord* GtkShell::content(std::string_view view_label) const {
  auto it = m_contents.find(view_label);
  return it == m_contents.end() ? nullptr : &it->second;
}

void GtkShell::set_content_view_factory(ContentViewFactory factory) {
  m_factory = std::move(factory);
}

// Stands in when no factory is set. Its views share one ephemeral context, made on first use and
// released in the destructor, so their site data is not written to disk.
WebKitWebView* GtkShell::default_content_view(const ContentViewSpec&) {
  if (!m_default_content_context) {
    m_default_content_context = webkit_web_context_new_ephemeral();
    prepare_web_context(m_default_content_context);
  }
  // Each view gets a content manager of its own, as attach_content_view refuses one shared with an
  // interface view.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_default_content_context,
                                   "user-content-manager", content, nullptr));
  // The view holds its own reference to the manager by now; this drops the one from its creation.
  g_object_unref(content);
  return view;
}

Status GtkShell::create_content_view(const ContentViewSpec& spec) {
  // Checked before the factory runs, so that no view is built only to be refused.
  // attach_content_view checks again because it can also be called on its own.
  if (!has_window(spec.window_label)) return Error{"no window labelled " + spec.window_label};
  if (spec.view_label.empty()) return Error{"a web view needs a label"};
  if (web_view(spec.view_label) || m_windows.count(spec.view_label))
    return Error{"a window or web view labelled " + spec.view_label + " already exists"};
  WebKitWebView* view = m_factory ? m_factory(spec) : default_content_view(spec);
  if (!view) return Error{"the web view could not be created"};
  // Takes over the new view's floating reference. Attaching adds one for the record, and the unref
  // below gives this one back: after a success the record's remains, and after a refusal the view
  // is freed.
  g_object_ref_sink(view);
  auto status =
      attach_content_view(spec.window_label, spec.view_label, view, spec.rect, spec.visible);
  g_object_unref(view);
  return status;
}

Status GtkShell::attach_content_view(std::string_view window_label, std::string_view view_label,
                                     WebKitWebView* view, const Rect& rect, bool visible) {
  auto* w = native(window_label);
  if (!w) return Error{"no window labelled " + std::string(window_label)};
  if (view_label.empty()) return Error{"a web view needs a label"};
  if (web_view(view_label) || m_windows.count(view_label))
    return Error{"a window or web view labelled " + std::string(view_label) + " already exists"};
  // A content manager carries the scripts and message handlers registered on it, so a page sharing
  // the interface's would get what is meant for the interface alone.
  for (const auto& [label, record] : m_windows)
    if (record.interface && webkit_web_view_get_user_content_manager(record.interface->view()) ==
                                webkit_web_view_get_user_content_manager(view))
      return Error{"a content view may not share an interface view's content manager"};
  g_object_ref_sink(view);
  // The record goes in before the view joins the window, so that a callback during the joining can
  // already find the view by its label.
  m_contents.emplace(std::string(view_label), ContentRecord{std::string(window_label), view});
  w->add_overlay_view(GTK_WIDGET(view), rect, visible);
  return ok_status();
}

bool GtkShell::has_view(std::string_view view_label) const {
  return web_view(view_label) != nullptr;
}

std::optional<std::string> GtkShell::window_of_view(std::string_view view_label) const {
  // An interface view's window is the one with the same label, so the label is its own answer.
  if (has_window(view_label)) return std::string(view_label);
  if (auto* c = content(view_label)) return c->window_label;
  return std::nullopt;
}

std::vector<std::string> GtkShell::content_view_labels(std::string_view window_label) const {
  std::vector<std::string> labels;
  for (const auto& [label, record] : m_contents)
    if (record.window_label == window_label) labels.push_back(label);
  return labels;
}

// Takes the view out of the map first, so that nothing called on the way finds it by label, then
// ends what the engine and the full screen hold while the view still exists, and destroys it last.
void GtkShell::close_content_view(std::string_view view_label) {
  auto it = m_contents.find(view_label);
  if (it == m_contents.end()) return;
  // A copy, since erasing the entry would leave a reference to it dangling.
  ContentRecord record = it->second;
  m_contents.erase(it);
  m_app.listeners().remove_view(view_label);
  end_view_engine_state(record.view);
  end_page_fullscreen(record.view);
  if (auto* w = native(record.window_label)) {
    // Taking the view out hands over a reference of its own. It can be dropped at once, because
    // the record's still keeps the widget alive.
    if (GtkWidget* taken = w->take_overlay_view(GTK_WIDGET(record.view))) g_object_unref(taken);
  }
  gtk_widget_destroy(GTK_WIDGET(record.view));
  // The record's reference, held until after the destroy so that the pointer stays valid through
  // it.
  g_object_unref(record.view);
}

Status GtkShell::move_content_view(std::string_view view_label, std::string_view window_label) {
  auto it = m_contents.find(view_label);
  if (it == m_contents.end()) return Error{"no web view labelled " + std::string(view_label)};
  auto* to = native(window_label);
  if (!to) return Error{"no window labelled " + std::string(window_label)};
  // Already there: taking it out and adding it again would only disturb the page.
  if (it->second.window_label == window_label) return ok_status();
  auto* from = native(it->second.window_label);
  GtkWidget* widget = GTK_WIDGET(it->second.view);
  // The rectangle and the visibility are read while the view is still in the old window, as taking
  // it out loses the rectangle. If that window is gone, the view starts from a default rectangle.
  Rect rect = from ? from->overlay_rect(widget).value_or(Rect{}) : Rect{};
  bool visible = gtk_widget_get_visible(widget);
  // Its full screen was the old window's: that window comes back as it was.
  end_page_fullscreen(it->second.view);
  if (from) {
    // The record's reference carries the view from one window to the other, so the one handed over
    // here is not needed.
    if (GtkWidget* taken = from->take_overlay_view(widget)) g_object_unref(taken);
  }
  it->second.window_label = std::string(window_label);
  to->add_overlay_view(widget, rect, visible);
  return ok_status();
}

void GtkShell::set_view_rect(std::string_view view_label, const Rect& rect) {
  auto* c = content(view_label);
  if (!c) return;
  if (auto* w = native(c->window_label)) w->set_overlay_rect(GTK_WIDGET(c->view), rect);
}

void GtkShell::show_view(std::string_view view_label) {
  if (auto* c = content(view_label)) gtk_widget_show(GTK_WIDGET(c->view));
}

void GtkShell::hide_view(std::string_view view_label) {
  if (auto* c = content(view_label)) gtk_widget_hide(GTK_WIDGET(c->view));
}

void GtkShell::focus_view(std::string_view view_label) {
  if (auto* view = web_view(view_label)) gtk_widget_grab_focus(GTK_WIDGET(view));
}

void GtkShell::load_uri(std::string_view view_label, std::string_view uri) {
  // Interface views load only their own start page.
  if (auto* c = content(view_label)) webkit_web_view_load_uri(c->view, std::string(uri).c_str());
}

std::optional<std::string> GtkShell::view_uri(std::string_view view_label) const {
  auto* view = web_view(view_label);
  if (!view) return std::nullopt;
  const char* uri = webkit_web_view_get_uri(view);
  // An empty string means a view with no address yet, as against no value for an unknown view.
  return std::string(uri ? uri : "");
}

namespace {

void script_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership of the callback that evaluate_script allocated, so it is freed on the failing
  // way as well.
  std::unique_ptr<ScriptCallback> done(static_cast<ScriptCallback*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::string message = error ? error->message : "the script failed";
    if (error) g_error_free(error);
    (*done)(Error{message});
    return;
  }
  // Undefined, null and results that have no JSON form reach the caller as JSON null; an Error
  // comes only when the script itself fails.
  Json json = nullptr;
  if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
    char* text = jsc_value_to_json(value, 0);
    // Parsing is told not to throw, since an exception must not pass through the C code that calls
    // this. Bad text gives a discarded value, turned into null below.
    if (text) json = Json::parse(text, nullptr, false);
    g_free(text);
    if (json.is_discarded()) json = nullptr;
  }
  g_object_unref(value);
  (*done)(std::move(json));
}

}  // namespace

void GtkShell::evaluate_script(std::string_view view_label, std::string_view script,
                               ScriptCallback done) {
  WebKitWebView* view = web_view(view_label);
  if (!view) {
    if (done) done(Error{"no web view labelled " + std::string(view_label)});
    return;
  }
  std::string text(script);
  // With no callback given, the result and any script error are dropped.
  if (!done) {
    webkit_web_view_evaluate_javascript(view, text.c_str(), static_cast<gssize>(text.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  // The result arrives after this call has returned, so the callback is moved to the heap, and
  // script_done frees it.
  webkit_web_view_evaluate_javascript(view, text.c_str(), static_cast<gssize>(text.size()), nullptr,
                                      nullptr, nullptr, script_done,
                                      new ScriptCallback(std::move(done)));
}

// ---- The desktop --------------------------------------------------------------------------------

void GtkShell::show_dialog(const DialogRequest& request, DialogCallback done) {
  const std::string& page = request.ends_with_view;
  // Only a content view can end a dialog. A label that names a window yields null here, and the
  // request is then answered with no value, like one whose view has closed.
  WebKitWebView* page_view = page.empty() || has_window(page) ? nullptr : web_view(page);
  // Its tab closed before the dialog came: nothing to answer for.
  if (!page.empty() && !page_view) {
    if (done) done(std::nullopt);
    return;
  }
  // A parent that was not named, or has closed since, gives null, and the dialog is shown without
  // one.
  GtkWindow* parent = request.parent_window.empty() ? nullptr : gtk_window(request.parent_window);
  m_dialogs.show(request, parent, page_view ? GTK_WIDGET(page_view) : nullptr, std::move(done));
}

void GtkShell::raise_dialog(std::string_view parent_window) {
  m_dialogs.raise(gtk_window(parent_window));
}

void GtkShell::open_uri(std::string_view uri, OpenerCallback done) {
  m_opener.open_uri(uri, std::move(done));
}

void GtkShell::open_path(std::string_view path, OpenerCallback done) {
  m_opener.open_path(path, std::move(done));
}

void GtkShell::reveal_path(std::string_view path, OpenerCallback done) {
  m_opener.reveal_path(path, std::move(done));
}

void GtkShell::write_clipboard_text(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
}

std::vector<std::string> GtkShell::current_deep_links() const {
  return m_app.deep_links().current();
}

int GtkShell::on_deep_link(DeepLinkCallback callback) {
  return m_app.deep_links().add_listener(std::move(callback));
}

void GtkShell::remove_deep_link_listener(int id) {
  m_app.deep_links().remove_listener(id);
}

Status GtkShell::register_deep_link_schemes() {
  std::string data_dir = app_data_dir(m_context.identifier);
  // A bare dot is what stands for no data directory here; going on would register the schemes
  // relative to the current directory.
  if (data_dir == ".") return Error{"no data directory to register the scheme in"};
  // The desktop's entries belong to the data home that the app's directory lies in: /x/share/app
  // gives /x/share.
  std::string data_home = std::filesystem::path(data_dir).parent_path().string();
  std::error_code ec;
  // The link names the running binary whatever the current directory or the command line was, so
  // the desktop can start the same program later.
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"the running program cannot be found: " + ec.message()};
  std::vector<DesktopIcon> icons;
  for (const auto& icon : generated::bundle_icons())
    icons.push_back({icon.size, {reinterpret_cast<const char*>(icon.data), icon.length}});
  return register_schemes_with_desktop(data_home, m_context.identifier, m_context.product_name,
                                       executable.string(), m_context.deep_link_schemes, icons);
}

}  // namespace tov::platform
