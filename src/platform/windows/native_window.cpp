/*
 * Lays web views and resize grips over one GTK window and turns the window's signals into calls on
 * its owner's handlers. GTK calls the static callbacks with the object as `self`; the layout comes
 * from `m_rects`, `m_grips` and `m_alone`, which the overlay asks about through
 * `on_child_position` whenever a resize is queued. Pointer presses are noted as they pass to the
 * page, so that a move or a menu can start from them later. The window can end first or the object
 * can: whichever does disconnects the callbacks and clears `m_window`, and methods called
 * afterwards check for that.
 */
#include "platform/windows/native_window.h"

#include <cmath>
#include <utility>

#include "platform/keys/engine_keys.h"
#include "platform/windows/window_dialogs.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// The X headers' macros would take the names of the browser's own types.
#undef Status
#undef Bool
#undef True
#undef False
#undef None
#endif

namespace tov::platform {

namespace {

// The resize zone along each edge, and how far a corner reaches along the edges.
constexpr int kGripThickness = 5;
constexpr int kCornerReach = 14;

const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

// The edge under a point of the window, given the side of the grip it lies in.
GdkWindowEdge edge_at(GdkWindowEdge side, int x, int y, int width, int height) {
  // In a window 1100 px wide, the north grip gives north-west up to x = 13, north from 14, and
  // north-east from 1086. Where both corners would reach the same point, in a window under 28 px
  // wide, west wins.
  bool west = x < kCornerReach, east = x >= width - kCornerReach;
  bool north = y < kCornerReach, south = y >= height - kCornerReach;
  switch (side) {
    case GDK_WINDOW_EDGE_NORTH:
      return west ? GDK_WINDOW_EDGE_NORTH_WEST : east ? GDK_WINDOW_EDGE_NORTH_EAST : side;
    case GDK_WINDOW_EDGE_SOUTH:
      return west ? GDK_WINDOW_EDGE_SOUTH_WEST : east ? GDK_WINDOW_EDGE_SOUTH_EAST : side;
    // The side grips start below the top one, so on them the upper corner covers only y = 5 to 13.
    case GDK_WINDOW_EDGE_WEST:
      return north ? GDK_WINDOW_EDGE_NORTH_WEST : south ? GDK_WINDOW_EDGE_SOUTH_WEST : side;
    case GDK_WINDOW_EDGE_EAST:
      return north ? GDK_WINDOW_EDGE_NORTH_EAST : south ? GDK_WINDOW_EDGE_SOUTH_EAST : side;
    default:
      return side;
  }
}

// Rounds the two edges and takes the size from them, so views that share an edge meet without a
// gap or an overlap. With x = 10.4 and width 20.3 the edges are 10 and 31, giving 21 px; rounding
// the width alone would give 20 and leave a gap before a neighbour that starts at 30.7. A negative
// size counts as zero.
GdkRectangle to_pixels(const Rect& r) {
  int x = static_cast<int>(std::lround(r.x));
  int y = static_cast<int>(std::lround(r.y));
  int right = static_cast<int>(std::lround(r.x + std::max(0.0, r.width)));
  int bottom = static_cast<int>(std::lround(r.y + std::max(0.0, r.height)));
  return GdkRectangle{x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

// Under this key the GTK window points back to its NativeWindow, for `of` to find.
constexpr const char* kNativeWindowKey = "tov-native-window";

}  // namespace

// The topmost ancestor of a widget that is in no window is not a window itself, hence the type
// check. A window without the back pointer, such as a dialog, gives null, and so does one whose
// NativeWindow has let go of it.
NativeWindow* NativeWindow::of(GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (!top || !GTK_IS_WINDOW(top)) return nullptr;
  return static_cast<NativeWindow*>(g_object_get_data(G_OBJECT(top), kNativeWindowKey));
}

// Leaves the window hidden; `present` can show it. The address of this object is handed to the
// signals and to the window's data, so the object has to stay where it is.
NativeWindow::NativeWindow(const NativeWindowSpec& spec, NativeWindowHandlers handlers)
    : m_label(spec.label), m_handlers(std::move(handlers)) {
  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_set_data(G_OBJECT(m_window), kNativeWindowKey, this);
  hold_dialogs_to(m_window);
  gtk_window_set_title(m_window, spec.title.c_str());
  gtk_window_set_decorated(m_window, spec.decorated);
  gtk_window_set_resizable(m_window, spec.resizable);
  gtk_window_set_default_size(m_window, spec.width, spec.height);
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_add_events(GTK_WIDGET(m_window), GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);

  m_overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(m_window), m_overlay);
  gtk_widget_show(m_overlay);
  // The overlay asks this callback for the place of each child laid over the main one, at every
  // layout.
  g_signal_connect(m_overlay, "get-child-position", G_CALLBACK(on_child_position), this);

  // Ahead of the window's own handling, which gives a key to whatever has the focus.
  g_signal_connect(m_window, "key-press-event", G_CALLBACK(return_engine_key), nullptr);
  g_signal_connect(m_window, "key-release-event", G_CALLBACK(return_engine_key), nullptr);
  g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(m_window, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(m_window, "notify::scale-factor", G_CALLBACK(on_scale), this);
  // The edge grips resize undecorated windows; a decorated one has the desktop's frame.
  if (!spec.decorated && spec.resizable) add_grips();
}

// After `on_destroy` the window is null and only the copied event is left to free. Otherwise the
// callbacks are disconnected before the window is destroyed, so none of them runs on an object
// that is going away, and `destroyed` is not reported to the owner.
NativeWindow::~NativeWindow() {
  if (m_last_button_press) gdk_event_free(m_last_button_press);
  if (!m_window) return;
  GtkWidget* window = GTK_WIDGET(m_window);
  g_signal_handlers_disconnect_by_data(window, this);
  g_signal_handlers_disconnect_by_data(m_overlay, this);
  if (m_main_view) g_signal_handlers_disconnect_by_data(m_main_view, this);
  for (auto& [view, rect] : m_rects) g_signal_handlers_disconnect_by_data(view, this);
  for (auto& [grip, edge] : m_grips) g_signal_handlers_disconnect_by_data(grip, this);
  // Another holder of a reference may keep the GTK window in memory, and `of` must not return this
  // object from it.
  g_object_set_data(G_OBJECT(window), kNativeWindowKey, nullptr);
  m_window = nullptr;
  gtk_widget_destroy(window);
}

// The overlay takes a single main child, so this is for one call per window.
void NativeWindow::set_main_view(GtkWidget* view) {
  m_main_view = view;
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  // Connected before WebKit's own handlers run; both return FALSE so the page sees the press.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), this);
  gtk_container_add(GTK_CONTAINER(m_overlay), view);
  gtk_widget_show(view);
}

void NativeWindow::add_overlay_view(GtkWidget* view, const Rect& rect, bool visible) {
  // Stored before the view joins the overlay, so that its first layout already finds the
  // rectangle.
  m_rects[view] = rect;
  // Runs before the page's own handlers and lets the press through.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_press), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), view);
  gtk_widget_set_visible(view, visible);
  // A newly added view is the topmost one and would cover the grips.
  raise_grips();
}

// Undoes `add_overlay_view`, for instance so that the view can be given to another window. A view
// that is not laid over this one gives null.
GtkWidget* NativeWindow::take_overlay_view(GtkWidget* view) {
  if (!m_rects.erase(view)) return nullptr;
  // `m_alone` must not go on pointing at a view that has left the window.
  if (m_alone == view) show_all_views();
  // Otherwise presses in the view would still be recorded here after it has moved elsewhere.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_view_press), this);
  // Removing the view drops the overlay's reference, which may be the last one, so the caller's is
  // taken first.
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(m_overlay), view);
  return view;
}

void NativeWindow::set_overlay_rect(GtkWidget* view, const Rect& rect) {
  auto it = m_rects.find(view);
  if (it == m_rects.end()) return;
  it->second = rect;
  // Makes the overlay lay out again and ask `on_child_position`, which reads the new rectangle.
  // While the view is alone it still gets the whole window.
  gtk_widget_queue_resize(view);
}

std::optional<Rect> NativeWindow::overlay_rect(GtkWidget* view) const {
  auto it = m_rects.find(view);
  if (it == m_rects.end()) return std::nullopt;
  return it->second;
}

void NativeWindow::show_view_alone(GtkWidget* view) {
  if (!m_rects.count(view)) return;
  m_alone = view;
  // The position -1 is the end of the list, which is the top: the view lies over the grips too, so
  // the edges do not resize meanwhile.
  gtk_overlay_reorder_overlay(GTK_OVERLAY(m_overlay), view, -1);
  raise_child(view);
  gtk_widget_queue_resize(view);
}

void NativeWindow::show_all_views() {
  // Cleared before the resize is queued, so the next layout gives the view its own rectangle
  // again.
  GtkWidget* alone = std::exchange(m_alone, nullptr);
  if (!alone) return;
  gtk_widget_queue_resize(alone);
  // Only the grips go back on top; the view stays above the other content views in the overlay's
  // order.
  raise_grips();
}

// Four strips serve all eight directions: the corners have no grip of their own, and `edge_at`
// finds them from the pointer's position on a strip.
void NativeWindow::add_grips() {
  for (GdkWindowEdge side :
       {GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_WEST, GDK_WINDOW_EDGE_EAST}) {
    // An event box has a GDK window of its own, which takes the pointer, carries the cursor and
    // can be raised above the views.
    GtkWidget* grip = gtk_event_box_new();
    gtk_widget_set_app_paintable(grip, TRUE);  // draws nothing: the views show through
    gtk_widget_add_events(grip, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(grip, "button-press-event", G_CALLBACK(on_grip_press), this);
    g_signal_connect(grip, "motion-notify-event", G_CALLBACK(on_grip_motion), this);
    g_signal_connect(grip, "realize", G_CALLBACK(on_grip_realize), this);
    m_grips[grip] = side;
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), grip);
    gtk_widget_show(grip);
  }
}

// The reorder settles the stacking for later layouts, and `raise_child` applies it to the windows
// that exist now.
void NativeWindow::raise_grips() {
  for (auto& [grip, edge] : m_grips) {
    gtk_overlay_reorder_overlay(GTK_OVERLAY(m_overlay), grip, -1);
    raise_child(grip);
  }
}

void NativeWindow::raise_child(GtkWidget* child) {
  // The overlay restacks its children's windows in their order only at its next layout, which
  // a busy machine may take seconds to reach; a view's window made since lies over the grips
  // until then, and the window's edges over it would not resize. Raise the child now.
  GdkWindow* overlay = gtk_widget_get_window(m_overlay);
  // The widget's window may sit several levels down, while stacking counts only among direct
  // children of the overlay's window, so the loop climbs to that level. Before the widget has a
  // window there is nothing to raise.
  GdkWindow* holder = gtk_widget_get_window(child);
  while (holder && overlay && gdk_window_get_parent(holder) != overlay)
    holder = gdk_window_get_parent(holder);
  if (holder && overlay) gdk_window_raise(holder);
}

// In these states the window's edges are not for the user to drag, and the grips would only take
// clicks from the page.
void NativeWindow::update_grips() {
  bool resizable = !(m_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                GDK_WINDOW_STATE_TILED));
  for (auto& [grip, edge] : m_grips) gtk_widget_set_visible(grip, resizable);
}

// The top and bottom strips take the full width and the side ones fit between them, so no two
// overlap. At 1100 × 720 the north grip is 1100 × 5 at the origin, the west one 5 × 710 at y = 5,
// and the east one the same size at x = 1095. Under 10 px of height the side strips shrink to
// nothing.
std::optional<GdkRectangle> NativeWindow::grip_rect(GdkWindowEdge edge) const {
  int w = gtk_widget_get_allocated_width(m_overlay);
  int h = gtk_widget_get_allocated_height(m_overlay);
  int t = kGripThickness;
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH:
      return GdkRectangle{0, 0, w, t};
    case GDK_WINDOW_EDGE_SOUTH:
      return GdkRectangle{0, h - t, w, t};
    case GDK_WINDOW_EDGE_WEST:
      return GdkRectangle{0, t, t, std::max(0, h - 2 * t)};
    case GDK_WINDOW_EDGE_EAST:
      return GdkRectangle{w - t, t, t, std::max(0, h - 2 * t)};
    default:
      return std::nullopt;
  }
}

gboolean NativeWindow::on_child_position(GtkOverlay*, GtkWidget* widget, GdkRectangle* out,
                                         gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // Tested first because the view shown alone is still in `m_rects` and would otherwise get its
  // usual rectangle.
  if (widget == w->m_alone) {
    *out = GdkRectangle{0, 0, gtk_widget_get_allocated_width(w->m_overlay),
                        gtk_widget_get_allocated_height(w->m_overlay)};
    return TRUE;
  }
  if (auto it = w->m_rects.find(widget); it != w->m_rects.end()) {
    *out = to_pixels(it->second);
    return TRUE;
  }
  if (auto it = w->m_grips.find(widget); it != w->m_grips.end()) {
    if (auto rect = w->grip_rect(it->second)) {
      *out = *rect;
      return TRUE;
    }
  }
  // Leaves any other child to the overlay's default placement.
  return FALSE;
}

gboolean NativeWindow::on_grip_motion(GtkWidget* grip, GdkEventMotion* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  int x = 0, y = 0;
  // The event counts from the grip's own corner, whereas `edge_at` needs a position in the window.
  gtk_widget_translate_coordinates(grip, GTK_WIDGET(w->m_window), static_cast<int>(event->x),
                                   static_cast<int>(event->y), &x, &y);
  GdkWindowEdge edge =
      edge_at(w->m_grips[grip], x, y, gtk_widget_get_allocated_width(GTK_WIDGET(w->m_window)),
              gtk_widget_get_allocated_height(GTK_WIDGET(w->m_window)));
  GdkWindow* gdk = gtk_widget_get_window(grip);
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name(edge));
  // The cursor follows the pointer along the strip, from an edge shape to a corner shape. The GDK
  // window keeps its own reference, so the one made here is dropped. Without a cursor of that
  // name, null falls back to the parent window's cursor.
  gdk_window_set_cursor(gdk, cursor);
  if (cursor) g_object_unref(cursor);
  return FALSE;
}

// The grip's GDK window first exists here, so this is the earliest point to set a cursor; motion
// refines it near the corners.
void NativeWindow::on_grip_realize(GtkWidget* grip, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  GdkWindow* gdk = gtk_widget_get_window(grip);
  GdkCursor* cursor =
      gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name(w->m_grips[grip]));
  gdk_window_set_cursor(gdk, cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean NativeWindow::on_grip_press(GtkWidget* grip, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // A double click also sends an event of its own type, which must not start a second drag.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(grip, GTK_WIDGET(w->m_window), static_cast<int>(event->x),
                                   static_cast<int>(event->y), &x, &y);
  // Worked out as in `on_grip_motion`, so the edge dragged is the one the cursor shows.
  GdkWindowEdge edge =
      edge_at(w->m_grips[grip], x, y, gtk_widget_get_allocated_width(GTK_WIDGET(w->m_window)),
              gtk_widget_get_allocated_height(GTK_WIDGET(w->m_window)));
  gtk_window_begin_resize_drag(w->m_window, edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  // The press is used up here and goes no further.
  return TRUE;
}

// Notes every press for menus through `on_view_press`, but only a primary one for `start_move`.
gboolean NativeWindow::on_press(GtkWidget* view, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  on_view_press(view, event, self);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
    w->m_press = Press{event->button, event->x_root, event->y_root, event->time, false};
  return FALSE;
}

gboolean NativeWindow::on_view_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  // GTK frees the event once it is handled, so a copy is kept. Each press replaces the last copy,
  // so a pointer from `last_button_press` holds only until the next press.
  if (w->m_last_button_press) gdk_event_free(w->m_last_button_press);
  w->m_last_button_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  return FALSE;
}

gboolean NativeWindow::on_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // Letting go of another button does not end the press a move would start from.
  if (event->button == w->m_press.button) w->m_press.released = true;
  return FALSE;
}

Status NativeWindow::start_move() {
  if (!m_window) return Error{"the window is gone"};
  // A request that comes after the button is up is no error, merely too late. `released` starts
  // out true, so a call before any press ends here too.
  if (m_press.released) return ok_status();
  m_press.released = true;  // one move per press
  gtk_window_begin_move_drag(m_window, static_cast<gint>(m_press.button),
                             static_cast<gint>(m_press.x_root), static_cast<gint>(m_press.y_root),
                             m_press.time);
  return ok_status();
}

void NativeWindow::toggle_maximize() {
  if (!m_window) return;
  if (maximized()) {
    gtk_window_unmaximize(m_window);
  } else {
    gtk_window_maximize(m_window);
  }
}

void NativeWindow::minimize() {
  if (m_window) gtk_window_iconify(m_window);
}

void NativeWindow::close() {
  if (!m_window) return;
  if (gtk_widget_get_realized(GTK_WIDGET(m_window))) {
    // Returns before the window closes: the delete event comes later from the main loop and
    // reaches `on_delete`, where the owner may still keep the window.
    gtk_window_close(m_window);  // delete-event, then destroy
    return;
  }
  // GTK ignores a close request for a window that was never shown (nor has any page of it been
  // used to keep it).
  if (m_handlers.close_requested) (void)m_handlers.close_requested();
  // The owner is told but its answer does not hold back this window. The handler may have
  // destroyed the window itself, so the pointer is checked again; destroying it here leads to
  // `on_destroy`.
  if (m_window) gtk_widget_destroy(GTK_WIDGET(m_window));
}

void NativeWindow::present() {
  if (m_window) gtk_window_present(m_window);
}

// Only asks: `fullscreen` changes when the window-state event arrives, and not at all if the
// request is turned down.
void NativeWindow::set_fullscreen(bool fullscreen) {
  if (!m_window) return;
  if (m_handlers.fullscreen_asked) m_handlers.fullscreen_asked(fullscreen);
  if (fullscreen) {
    gtk_window_fullscreen(m_window);
  } else {
    gtk_window_unfullscreen(m_window);
  }
}

bool NativeWindow::maximized() const {
  return m_window && gtk_window_is_maximized(m_window);
}
bool NativeWindow::minimized() const {
  // Read from the last window-state event, as in `fullscreen`, whereas `maximized` asks GTK.
  return m_state & GDK_WINDOW_STATE_ICONIFIED;
}
bool NativeWindow::fullscreen() const {
  return m_state & GDK_WINDOW_STATE_FULLSCREEN;
}
GdkRectangle monitor_area_of(GtkWindow* window) {
  GdkRectangle area{0, 0, 0, 0};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realized has no GDK window and so no monitor; the primary one stands in, then
  // the first one listed. With no monitor at all the area stays all zero, which callers must allow
  // for.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

bool NativeWindow::can_go_fullscreen() const {
  if (!m_window) return false;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(m_window));
  if (GDK_IS_X11_SCREEN(screen)) {
    return gdk_x11_screen_supports_net_wm_hint(
        screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
  }
#endif
  // On other display systems there is no such hint to look up, and the request is taken as
  // possible.
  return true;
}
bool NativeWindow::focused() const {
  return m_focused;
}

InnerSize NativeWindow::inner_size() const {
  // Without a window the result is a default InnerSize.
  if (!m_window) return {};
  int width = 0, height = 0;
  gtk_window_get_size(m_window, &width, &height);
  return InnerSize{static_cast<double>(width), static_cast<double>(height),
                   static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(m_window)))};
}

gboolean NativeWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  if (w->m_handlers.configured)
    w->m_handlers.configured(event->x, event->y, event->width, event->height);
  return FALSE;
}

gboolean NativeWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // Stored before the owner is told, so `fullscreen` and `minimized` already give the new state
  // inside its handler.
  w->m_state = event->new_window_state;
  w->update_grips();
  if (w->m_handlers.state_changed)
    w->m_handlers.state_changed(event->changed_mask, event->new_window_state);
  return FALSE;
}

gboolean NativeWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // Repeated focus events are dropped, so the owner hears only of changes.
  if (!w->m_focused) {
    w->m_focused = true;
    if (w->m_handlers.focus_changed) w->m_handlers.focus_changed(true);
  }
  return FALSE;
}

gboolean NativeWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  if (w->m_focused) {
    w->m_focused = false;
    if (w->m_handlers.focus_changed) w->m_handlers.focus_changed(false);
  }
  return FALSE;
}

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // TRUE stops GTK from destroying the window. FALSE, also the answer when no handler is set, lets
  // it go on to the destroy signal.
  if (w->m_handlers.close_requested && w->m_handlers.close_requested()) return TRUE;
  return FALSE;
}

void NativeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  if (!w->m_window) return;
  // Nothing of this object may be reached once the owner has been told: it may delete it.
  g_signal_handlers_disconnect_by_data(w->m_window, w);
  g_signal_handlers_disconnect_by_data(w->m_overlay, w);
  if (w->m_main_view) g_signal_handlers_disconnect_by_data(w->m_main_view, w);
  for (auto& [view, rect] : w->m_rects) g_signal_handlers_disconnect_by_data(view, w);
  for (auto& [grip, edge] : w->m_grips) g_signal_handlers_disconnect_by_data(grip, w);
  g_object_set_data(G_OBJECT(w->m_window), kNativeWindowKey, nullptr);
  // From here `alive` is false, and a destructor run from the owner's callback finds no window to
  // destroy a second time.
  w->m_window = nullptr;
  // Moved to a local so the function outlives this object if the call deletes it; nothing of `w`
  // is touched afterwards.
  auto destroyed = std::move(w->m_handlers.destroyed);
  if (destroyed) destroyed();
}

void NativeWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  if (w->m_handlers.scale_changed) w->m_handlers.scale_changed();
}

}  // namespace tov::platform
