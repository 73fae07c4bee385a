#include "platform/menus/login_chooser_popup.h"

#include <algorithm>
#include <utility>

#include "platform/menus/menu_look.h"
#include "platform/pages/page_actions.h"
#include "platform/shell/chrome_keys.h"

namespace tov::platform {

namespace {

constexpr const char* kIndexKey = "tov-chooser-entry";

// Usernames and titles are a site's text: long ones are cut, never let to widen the popup past
// the screen.
constexpr int kLongestLabel = 60;

bool screen_point_in(const GdkRectangle& r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The pointer's place on the screen, when there is a pointer.
std::optional<std::pair<int, int>> pointer_on_screen(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return std::pair{x, y};
}

}  // namespace

LoginChooserPopup::LoginChooserPopup(WebKitWebView* view, GtkWindow* toplevel,
                                     const GdkRectangle& field, gint64 armed_at, Chosen chosen,
                                     Closed closed)
    : m_view(GTK_WIDGET(view)),
      m_toplevel(toplevel),
      m_field(field),
      m_armed_at(armed_at),
      m_chosen(std::move(chosen)),
      m_closed(std::move(closed)) {}

Result<std::unique_ptr<LoginChooserPopup>> LoginChooserPopup::show(
    WebKitWebView* view, const GdkRectangle& field, const std::vector<browser::MenuItem>& items,
    gint64 armed_at, double asked_ms, GtkStyleProvider* look, Chosen chosen, Closed closed) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GdkWindow* top_window =
      GTK_IS_WINDOW(top) && gtk_widget_get_realized(top) ? gtk_widget_get_window(top) : nullptr;
  if (!top_window) return make_error("the view's window is not on screen");
  // Only at the tab in front of the window that has the keyboard, with the page's view holding
  // it, at the moment it opens: the request may have taken its time (a card still moving in, a
  // loaded machine), and the user may have gone to another window or tab meanwhile, or begun to
  // type at the field, where the chooser's keys would replace what was typed.
  if (!gtk_widget_get_mapped(GTK_WIDGET(view))) return make_error("the page is not shown");
  if (!gtk_window_is_active(GTK_WINDOW(top))) {
    return make_error("the page's window does not have the focus");
  }
  if (gtk_window_get_focus(GTK_WINDOW(top)) != GTK_WIDGET(view)) {
    return make_error("the page does not have the keyboard");
  }
  if (last_press(view) == LastPress::OtherKey ||
      static_cast<double>(last_key_time(view)) > asked_ms * 1000) {
    return make_error("a key was pressed at the page after the click or Tab that asked");
  }
  std::unique_ptr<LoginChooserPopup> popup(new LoginChooserPopup(
      view, GTK_WINDOW(top), field, armed_at, std::move(chosen), std::move(closed)));
  popup->build(items, look);

  // Below the field, its left edge on the field's; above it when there is no room below.
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(top_window, &origin_x, &origin_y);
  GtkRequisition size{};
  gtk_widget_get_preferred_size(GTK_WIDGET(popup->m_popup), nullptr, &size);
  const int width = std::max(size.width, field.width);
  const int height = size.height;
  GdkDisplay* display = gdk_window_get_display(top_window);
  GdkRectangle screen{origin_x, origin_y, width, height};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, top_window)) {
    gdk_monitor_get_workarea(monitor, &screen);
  }
  int x = origin_x + field.x;
  int y = origin_y + field.y + field.height;
  const int above = origin_y + field.y - height;
  if (y + height > screen.y + screen.height && above >= screen.y) y = above;
  x = std::max(screen.x, std::min(x, screen.x + screen.width - width));
  const GdkRectangle placed{x, y, width, height};
  // The page decides where its field is: it may have put it so that the chooser opens right
  // under the pointer, for the user's next click to choose. Such a chooser is not shown.
  if (auto at = pointer_on_screen(display); at && screen_point_in(placed, at->first, at->second)) {
    return make_error("the menu would open under the pointer");
  }
  gtk_window_set_default_size(popup->m_popup, width, height);
  gtk_window_move(popup->m_popup, x, y);
  gtk_widget_show(GTK_WIDGET(popup->m_popup));
  // A window being shown hands the focus to its first child that takes it, and the list selects
  // its first row as it takes it: the chooser opens with none highlighted all the same.
  popup->show_highlight();
  popup->watch();
  return popup;
}

void LoginChooserPopup::build(const std::vector<browser::MenuItem>& items, GtkStyleProvider* look) {
  // A popup of the display's own (override-redirect): the window manager gives it no focus, and
  // showing it takes nothing from the browser window.
  GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
  m_popup = GTK_WINDOW(g_object_ref_sink(popup));
  gtk_window_set_type_hint(m_popup, GDK_WINDOW_TYPE_HINT_COMBO);
  gtk_window_set_transient_for(m_popup, m_toplevel);
  gtk_window_set_accept_focus(m_popup, FALSE);
  gtk_window_set_focus_on_map(m_popup, FALSE);
  gtk_window_set_screen(m_popup, gtk_window_get_screen(m_toplevel));

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_OUT);
  GtkWidget* list = gtk_list_box_new();
  m_list = GTK_LIST_BOX(list);
  gtk_list_box_set_selection_mode(m_list, GTK_SELECTION_SINGLE);
  gtk_list_box_set_activate_on_single_click(m_list, FALSE);
  gtk_widget_set_can_focus(list, FALSE);
  for (const auto& item : items) {
    if (item.id.empty()) continue;
    // Page text: shown as typed, never as markup or with mnemonics.
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
    gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
    gtk_label_set_text(GTK_LABEL(label), item.label.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kLongestLabel);
    gtk_widget_set_margin_start(label, 10);
    gtk_widget_set_margin_end(label, 10);
    gtk_widget_set_margin_top(label, 5);
    gtk_widget_set_margin_bottom(label, 5);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_widget_set_can_focus(row, FALSE);
    gtk_container_add(GTK_CONTAINER(row), label);
    g_object_set_data(G_OBJECT(row), kIndexKey, GSIZE_TO_POINTER(m_ids.size()));
    gtk_container_add(GTK_CONTAINER(list), row);
    m_ids.push_back(item.id);
  }
  m_keys = browser::ChooserKeys(m_ids.size());
  // The pointer is the chooser's own over its entries: an input window above the list takes
  // every press, release and move, so the list never chooses by itself.
  GtkWidget* area = gtk_event_box_new();
  gtk_event_box_set_above_child(GTK_EVENT_BOX(area), TRUE);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                  GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event",
                             "leave-notify-event"}) {
    g_signal_connect(area, signal, G_CALLBACK(on_entry_pointer), this);
  }
  gtk_container_add(GTK_CONTAINER(area), list);
  gtk_container_add(GTK_CONTAINER(frame), area);
  gtk_container_add(GTK_CONTAINER(m_popup), frame);
  gtk_widget_show_all(frame);
  if (look) wear_menu_look(GTK_WIDGET(m_popup), look);
}

void LoginChooserPopup::watch() {
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(m_toplevel));
  gdk_window_get_origin(top, &m_placed.x, &m_placed.y);
  m_placed.width = gdk_window_get_width(top);
  m_placed.height = gdk_window_get_height(top);
  gtk_widget_get_allocation(m_view, &m_view_area);
  // Connected last, so after the window's other key handling (the keys held for the chrome's
  // fields keep theirs) and before the window hands the key to the page's view.
  g_signal_connect(m_toplevel, "key-press-event", G_CALLBACK(on_window_key), this);
  g_signal_connect(m_toplevel, "key-release-event", G_CALLBACK(on_window_key), this);
  g_signal_connect(m_toplevel, "configure-event", G_CALLBACK(on_window_configure), this);
  g_signal_connect(m_toplevel, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(m_toplevel, "set-focus", G_CALLBACK(on_set_focus), this);
  g_signal_connect(m_view, "button-press-event", G_CALLBACK(on_view_press), this);
  g_signal_connect(m_view, "scroll-event", G_CALLBACK(on_view_scroll), this);
  g_signal_connect(m_view, "size-allocate", G_CALLBACK(on_view_allocate), this);
  g_signal_connect(m_view, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_view_load), this);
  g_signal_connect(m_view, "unmap", G_CALLBACK(on_view_gone), this);
  g_signal_connect(m_view, "destroy", G_CALLBACK(on_view_gone), this);
}

LoginChooserPopup::~LoginChooserPopup() {
  g_signal_handlers_disconnect_by_data(m_toplevel, this);
  g_signal_handlers_disconnect_by_data(m_view, this);
  if (!m_popup) return;
  // Hidden now; destroyed once idle, as this may run inside one of its own handlers.
  gtk_widget_hide(GTK_WIDGET(m_popup));
  GtkWidget* area = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(m_popup))));
  if (area) g_signal_handlers_disconnect_by_data(area, this);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      m_popup, g_object_unref);
}

std::vector<std::string> LoginChooserPopup::labels() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < m_ids.size(); ++i) {
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(m_list, static_cast<gint>(i));
    GtkWidget* label = row ? gtk_bin_get_child(GTK_BIN(row)) : nullptr;
    out.emplace_back(label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "");
  }
  return out;
}

std::optional<std::size_t> LoginChooserPopup::highlighted() const {
  // As drawn: the list's selected row, which follows the keys and the pointer.
  GtkListBoxRow* row = gtk_list_box_get_selected_row(m_list);
  if (!row) return std::nullopt;
  return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row), kIndexKey));
}

bool LoginChooserPopup::armed() const {
  return g_get_monotonic_time() >= m_armed_at;
}

void LoginChooserPopup::show_highlight() {
  const auto index = m_keys.highlighted();
  GtkListBoxRow* row =
      index ? gtk_list_box_get_row_at_index(m_list, static_cast<gint>(*index)) : nullptr;
  if (!row) {
    gtk_list_box_unselect_all(m_list);
    return;
  }
  gtk_list_box_select_row(m_list, row);
}

void LoginChooserPopup::point_at(std::optional<std::size_t> index) {
  if (index == m_keys.highlighted()) return;
  m_keys.point(index);
  show_highlight();
}

std::optional<std::size_t> LoginChooserPopup::entry_at(GtkWidget* from, double x, double y) const {
  int list_x = 0;
  int list_y = 0;
  if (!gtk_widget_translate_coordinates(from, GTK_WIDGET(m_list), static_cast<int>(x),
                                        static_cast<int>(y), &list_x, &list_y)) {
    return std::nullopt;
  }
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(m_list), &area);
  if (list_x < 0 || list_x >= area.width) return std::nullopt;
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(m_list, list_y);
  if (!row) return std::nullopt;
  return GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row), kIndexKey));
}

bool LoginChooserPopup::on_field(double screen_x, double screen_y) const {
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(m_toplevel));
  if (!top) return false;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(top, &x, &y);
  return screen_x >= x + m_field.x && screen_x < x + m_field.x + m_field.width &&
         screen_y >= y + m_field.y && screen_y < y + m_field.y + m_field.height;
}

void LoginChooserPopup::choose(std::size_t index) {
  Chosen chosen = std::move(m_chosen);
  std::string id = m_ids.at(index);
  chosen(std::move(id));
}

void LoginChooserPopup::close() {
  Closed closed = std::move(m_closed);
  closed();
}

gboolean LoginChooserPopup::on_window_key(GtkWidget* window, GdkEventKey* event, gpointer self) {
  auto* popup = static_cast<LoginChooserPopup*>(self);
  if (event->type != GDK_KEY_PRESS || event->is_modifier) return FALSE;
  // The chooser is for the field's view: a key meant for anything else of the window closes it.
  if (gtk_window_get_focus(GTK_WINDOW(window)) != popup->m_view) {
    popup->close();
    return FALSE;
  }
  // A key the chooser takes is its own up to its release, which the page never sees either,
  // though the chooser may be gone by then (the key chose or closed it).
  browser::ChooserKey key = browser::ChooserKey::Other;
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      key = browser::ChooserKey::Up;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      key = browser::ChooserKey::Down;
      break;
    case GDK_KEY_Escape:
      key = browser::ChooserKey::Escape;
      break;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      key = browser::ChooserKey::Return;
      break;
    default:
      break;
  }
  switch (popup->m_keys.press(key, popup->armed())) {
    case browser::ChooserStep::Moved:
      popup->show_highlight();
      note_key_taken(event);
      return TRUE;
    case browser::ChooserStep::Held:
      note_key_taken(event);
      return TRUE;
    case browser::ChooserStep::Picked:
      note_key_taken(event);
      popup->choose(*popup->m_keys.highlighted());
      return TRUE;
    case browser::ChooserStep::Closed:
      note_key_taken(event);
      popup->close();
      return TRUE;
    case browser::ChooserStep::ToPage:
      // The user typing at the field, or the page's own Return: the key goes to the page as it
      // came, and the chooser goes.
      popup->close();
      return FALSE;
  }
  return FALSE;
}

gboolean LoginChooserPopup::on_view_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* popup = static_cast<LoginChooserPopup*>(self);
  // A press on the field itself (a double click's second, a click to place the caret) is the
  // user still at that field; one anywhere else is meant for what is there.
  if (!popup->on_field(event->x_root, event->y_root)) popup->close();
  return FALSE;
}

gboolean LoginChooserPopup::on_entry_pointer(GtkWidget* area, GdkEvent* event, gpointer self) {
  auto* popup = static_cast<LoginChooserPopup*>(self);
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      popup->point_at(popup->entry_at(area, event->motion.x, event->motion.y));
      return TRUE;
    case GDK_LEAVE_NOTIFY:
      if (event->crossing.mode == GDK_CROSSING_NORMAL) popup->point_at(std::nullopt);
      return TRUE;
    case GDK_BUTTON_PRESS:
      popup->point_at(popup->entry_at(area, event->button.x, event->button.y));
      return TRUE;
    case GDK_BUTTON_RELEASE: {
      if (event->button.button != 1) return TRUE;
      const auto index = popup->entry_at(area, event->button.x, event->button.y);
      popup->point_at(index);
      // A click meant for the page as the chooser appears chooses nothing.
      if (index && popup->armed()) popup->choose(*index);
      return TRUE;
    }
    default:
      return TRUE;
  }
}

gboolean LoginChooserPopup::on_window_configure(GtkWidget* window, GdkEventConfigure*,
                                                gpointer self) {
  auto* popup = static_cast<LoginChooserPopup*>(self);
  GdkWindow* top = gtk_widget_get_window(window);
  GdkRectangle now{};
  gdk_window_get_origin(top, &now.x, &now.y);
  now.width = gdk_window_get_width(top);
  now.height = gdk_window_get_height(top);
  const GdkRectangle& was = popup->m_placed;
  if (now.x != was.x || now.y != was.y || now.width != was.width || now.height != was.height) {
    popup->close();
  }
  return FALSE;
}

gboolean LoginChooserPopup::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<LoginChooserPopup*>(self)->close();
  return FALSE;
}

void LoginChooserPopup::on_set_focus(GtkWindow*, GtkWidget* focus, gpointer self) {
  auto* popup = static_cast<LoginChooserPopup*>(self);
  if (focus != popup->m_view) popup->close();
}

void LoginChooserPopup::on_view_allocate(GtkWidget*, GdkRectangle* area, gpointer self) {
  auto* popup = static_cast<LoginChooserPopup*>(self);
  const GtkAllocation& was = popup->m_view_area;
  if (area->x != was.x || area->y != was.y || area->width != was.width ||
      area->height != was.height) {
    popup->close();
  }
}

gboolean LoginChooserPopup::on_view_scroll(GtkWidget*, GdkEventScroll*, gpointer self) {
  static_cast<LoginChooserPopup*>(self)->close();
  return FALSE;
}

void LoginChooserPopup::on_view_load(WebKitWebView*, WebKitLoadEvent load, gpointer self) {
  if (load == WEBKIT_LOAD_COMMITTED) static_cast<LoginChooserPopup*>(self)->close();
}

void LoginChooserPopup::on_view_gone(GtkWidget*, gpointer self) {
  static_cast<LoginChooserPopup*>(self)->close();
}

}  // namespace tov::platform
