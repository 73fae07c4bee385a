#include "platform/windows/window_state_keeper.h"

#include <glib/gstdio.h>

#include <cmath>
#include <filesystem>

#include "base/atomic_file.h"

namespace tov::platform {

namespace {

// How long windows stay still before their places and sizes are written.
constexpr guint kStillMs = 400;

int scale_of(GtkWindow* window) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

bool minimized(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

// Whether a rectangle (logical px) shows on one of the monitors: a position from a monitor
// that is gone would put the window out of reach.
bool on_some_monitor(GdkDisplay* display, const GdkRectangle& rect) {
  if (!display) return false;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    GdkRectangle overlap;
    if (gdk_rectangle_intersect(&area, &rect, &overlap) && overlap.width >= 32 &&
        overlap.height >= 32)
      return true;
  }
  return false;
}

}  // namespace

WindowStateKeeper::WindowStateKeeper(std::string file_path)
    : m_path(std::move(file_path)),
      m_writer(std::make_unique<DeferredWriter>(std::chrono::milliseconds(0))) {}

WindowStateKeeper::~WindowStateKeeper() {
  if (m_quiet_write) g_source_remove(m_quiet_write);
}

void WindowStateKeeper::load() {
  char* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(m_path.c_str(), &text, &length, nullptr)) return;
  m_states = parse_window_state(std::string_view(text, length));
  g_free(text);
}

bool WindowStateKeeper::apply(const std::string& label, GtkWindow* window) {
  m_open[label] = window;
  auto it = m_states.find(label);
  if (it == m_states.end()) return false;
  const WindowStateEntry& e = it->second;
  int scale = scale_of(window);
  // A file of an older build may hold a place without a size: such a window keeps its place at
  // the size it opens with.
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (e.width > 0 && e.height > 0) {
    width = static_cast<int>(e.width) / scale;
    height = static_cast<int>(e.height) / scale;
    gtk_window_resize(window, width, height);
  }
  GdkRectangle rect{e.x / scale, e.y / scale, std::max(1, width), std::max(1, height)};
  if (on_some_monitor(gtk_widget_get_display(GTK_WIDGET(window)), rect))
    gtk_window_move(window, rect.x, rect.y);
  if (e.maximized) gtk_window_maximize(window);
  return true;
}

void WindowStateKeeper::window_configured(const std::string& label) {
  // Where a window in full screen is says nothing of where it was put.
  if (m_held.count(label)) return;
  // A move or a resize: taken, and written, once the window is still. Not before: a window
  // manager's own full screen (its key or menu) may move the window to the screen's corner a
  // moment before it says the window is full screen, and that corner is no place of the user's.
  write_when_still();
}

void WindowStateKeeper::write_when_still() {
  if (m_quiet_write) g_source_remove(m_quiet_write);
  m_quiet_write = g_timeout_add(kStillMs, on_still, this);
}

gboolean WindowStateKeeper::on_still(gpointer self) {
  auto* keeper = static_cast<WindowStateKeeper*>(self);
  keeper->m_quiet_write = 0;
  for (const auto& [label, window] : keeper->m_open) keeper->take(label, window);
  keeper->write_now();
  return G_SOURCE_REMOVE;
}

void WindowStateKeeper::take(const std::string& label, GtkWindow* window) {
  if (m_held.count(label)) return;
  int scale = scale_of(window);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  WindowSnapshot snapshot;
  snapshot.width = static_cast<std::uint32_t>(std::max(0, width * scale));
  snapshot.height = static_cast<std::uint32_t>(std::max(0, height * scale));
  snapshot.x = x * scale;
  snapshot.y = y * scale;
  snapshot.maximized = gtk_window_is_maximized(window);
  snapshot.minimized = minimized(window);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  snapshot.fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
  take_state(m_states[label], snapshot);
}

void WindowStateKeeper::hold_place(const std::string& label, GtkWindow* window) {
  if (m_held.count(label)) return;
  // Taken before the hold, while the window is where the user put it; written at once, should
  // the run end in full screen without another word.
  take(label, window);
  m_held.insert(label);
  write_now();
}

void WindowStateKeeper::fullscreen_seen(const std::string& label) {
  // What the window reported since it was last still is the way there: never taken. The file
  // holds the place from before already.
  if (m_open.count(label)) m_held.insert(label);
}

void WindowStateKeeper::fullscreen_left(const std::string& label) {
  if (!m_held.erase(label)) return;
  // Taken again once the window has settled back.
  write_when_still();
}

void WindowStateKeeper::forget_window(const std::string& label) {
  m_open.erase(label);
  m_held.erase(label);
  // Its state was taken as it closed: kept on disk too, should the run end in a crash.
  write_when_still();
}

void WindowStateKeeper::maximized_changed(const std::string& label, bool maximized) {
  if (!m_open.count(label) || m_held.count(label)) return;
  // Only the flag: the size the window reports while it changes is neither the old nor the new.
  m_states[label].maximized = maximized;
  write_now();
}

// The newest text replaces any write still waiting; writes run in order on the writer's thread.
void WindowStateKeeper::write_now() {
  std::filesystem::path path(m_path);
  m_writer->schedule_now(m_path, [path, text = serialize_window_state(m_states)] {
    // Replaced whole, so a crash mid-write cannot leave half a file; the user's alone, like every
    // file of the browser.
    (void)write_file_atomic(path, text, "tmp");
  });
}

void WindowStateKeeper::save() {
  if (m_quiet_write) g_source_remove(m_quiet_write);
  m_quiet_write = 0;
  for (const auto& [label, window] : m_open) take(label, window);
  write_now();
  m_writer->flush();
}

}  // namespace tov::platform
