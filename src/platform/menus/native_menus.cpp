#include "platform/menus/native_menus.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "platform/ground/trace.h"

namespace tov::platform {

namespace {

constexpr const char* kItemId = "tov-menu-id";

GtkWidget* plain_item(const browser::MenuItem& item) {
  if (item.id.empty()) return gtk_separator_menu_item_new();
  // Labels carry page text: shown as typed, never as markup or with mnemonics.
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  gtk_label_set_text(GTK_LABEL(label), item.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  GtkWidget* widget = gtk_menu_item_new();
  gtk_container_add(GTK_CONTAINER(widget), label);
  g_object_set_data_full(G_OBJECT(widget), kItemId, g_strdup(item.id.c_str()), g_free);
  return widget;
}

// The press that opened the menu, when it still belongs to a live part of the window.
GdkEvent* usable_trigger(GdkEvent* press) {
  if (!press) return nullptr;
  GdkWindow* window = gdk_event_get_window(press);
  if (!window || gdk_window_is_destroyed(window)) return nullptr;
  return press;
}

// Without a press to go by (none yet in this window), the menu opens at the pointer's place.
void popup_where_the_pointer_is(GtkMenu* menu, GtkWindow* window) {
  GdkWindow* area = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle at{0, 0, 1, 1};
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(area));
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
    gdk_window_get_device_position(area, pointer, &at.x, &at.y, nullptr);
  }
  gtk_menu_popup_at_rect(menu, area, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

// How long a menu that opens without the user asking for it right there (the login chooser at a
// field) takes no choice: a click or key meant for the page as it appears chooses nothing.
constexpr gint64 kArmingMicroseconds = 500 * 1000;

// The page's rectangle in the coordinates of the view's toplevel window, kept inside the view.
bool page_rect_in_window(WebKitWebView* view, const browser::PageRect& rect, GdkRectangle& out) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (!gtk_widget_get_mapped(widget) || !GTK_IS_WINDOW(window)) return false;
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  if (area.width < 1 || area.height < 1) return false;
  // The page counts CSS pixels; the view shows them zoomed.
  const double zoom = webkit_web_view_get_zoom_level(view);
  const auto inside = [](double value, int high) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(high)));
  };
  const int left = inside(rect.left * zoom, area.width - 1);
  const int top = inside(rect.top * zoom, area.height - 1);
  const int right = inside((rect.left + rect.width) * zoom, area.width);
  const int bottom = inside((rect.top + rect.height) * zoom, area.height);
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(widget, window, left, top, &x, &y)) return false;
  GtkAllocation window_area;
  gtk_widget_get_allocation(window, &window_area);
  out = GdkRectangle{x + window_area.x, y + window_area.y, std::max(1, right - left),
                     std::max(1, bottom - top)};
  return true;
}

bool activates(guint key) {
  return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter ||
         key == GDK_KEY_space || key == GDK_KEY_KP_Space;
}

// The keys the chooser keeps: those that move through its entries, choose one, or close it.
bool stays_with_chooser(guint key) {
  switch (key) {
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_Escape:
      return true;
    default:
      return false;
  }
}

// Puts a copy of the key event into the toolkit's queue as if it had arrived at `target`.
void put_key(GdkEventKey* event, GdkWindow* target) {
  GdkEvent* key = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  g_clear_object(&key->key.window);
  key->key.window = GDK_WINDOW(g_object_ref(target));
  gdk_event_put(key);
  gdk_event_free(key);
}

// Whether a point of the screen lies on the window.
bool at_window(GdkWindow* window, double screen_x, double screen_y) {
  int x = 0;
  int y = 0;
  gdk_window_get_origin(window, &x, &y);
  return screen_x >= x && screen_x < x + gdk_window_get_width(window) && screen_y >= y &&
         screen_y < y + gdk_window_get_height(window);
}

// Whether the pointer is over the menu's window.
bool under_pointer(GtkMenu* menu) {
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(menu)));
  if (!window || !gdk_window_is_visible(window)) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int at_x = 0;
  int at_y = 0;
  gdk_device_get_position(pointer, nullptr, &at_x, &at_y);
  return at_window(window, at_x, at_y);
}

// The dark variant of the desktop's GTK theme (owned by GTK), or null when there is none.
GtkStyleProvider* dark_theme() {
  static GtkCssProvider* provider = [] {
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
    GtkCssProvider* found = gtk_css_provider_get_named(name ? name : "Adwaita", "dark");
    g_free(name);
    return found;
  }();
  return provider ? GTK_STYLE_PROVIDER(provider) : nullptr;
}

// Styles a widget and everything inside it with `provider`, over the desktop's theme.
void wear(GtkWidget* widget, GtkStyleProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), provider,
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { wear(child, static_cast<GtkStyleProvider*>(data)); },
        provider);
  }
}

}  // namespace

NativeMenus::NativeMenus(ShellApp& app, Handler handler)
    : m_app(app), m_handler(std::move(handler)) {}

NativeMenus::~NativeMenus() {
  if (m_view) g_signal_handlers_disconnect_by_data(m_view, this);
  if (m_menu) {
    g_signal_handlers_disconnect_by_data(m_menu, this);
    gtk_widget_destroy(GTK_WIDGET(m_menu));
    g_object_unref(m_menu);
  }
}

Status NativeMenus::popup_menu(std::string_view window_label,
                               const std::vector<browser::MenuItem>& items,
                               browser::MenuTheme theme) {
  return show_now(window_label, items, std::nullopt, browser::MenuArming::AtOnce, theme);
}

Status NativeMenus::popup_menu_at(std::string_view window_label, std::string_view view_label,
                                  const browser::PageRect& rect,
                                  const std::vector<browser::MenuItem>& items,
                                  browser::MenuArming arming, browser::MenuTheme theme) {
  return show_now(window_label, items, PagePlace{std::string(view_label), rect}, arming, theme);
}

Status NativeMenus::show_now(std::string_view window_label,
                             const std::vector<browser::MenuItem>& items,
                             const std::optional<PagePlace>& place, browser::MenuArming arming,
                             browser::MenuTheme theme) {
  return m_app.run_main_sync([&]() -> Status {
    if (!m_app.gtk_shell()->gtk_window(window_label)) {
      return make_error("no window labelled `" + std::string(window_label) + "`");
    }
    if (place && !m_app.gtk_shell()->web_view(place->view_label)) {
      return make_error("no view labelled `" + place->view_label + "`");
    }
    return show_menu(std::string(window_label), items, theme, place, arming);
  });
}

Status NativeMenus::show_menu(const std::string& window_label,
                              const std::vector<browser::MenuItem>& items, browser::MenuTheme theme,
                              const std::optional<PagePlace>& place, browser::MenuArming arming) {
  // One menu at a time: a new one replaces the one still up, even when it cannot be shown
  // itself, so no menu is left offering what an earlier request asked for.
  forget_menu();
  GtkShell& shell = *m_app.gtk_shell();
  GtkWindow* window = shell.gtk_window(window_label);
  if (!window) return make_error("no window labelled `" + window_label + "`");
  GdkRectangle at{};
  WebKitWebView* view = place ? shell.web_view(place->view_label) : nullptr;
  if (place) {
    // The view may have moved to another window since it asked, or be off screen.
    if (!view || !page_rect_in_window(view, place->rect, at)) {
      return make_error("the view is not on screen");
    }
    window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  }

  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget = plain_item(item);
    if (!item.id.empty()) g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
    gtk_widget_show_all(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  m_menu = GTK_MENU(g_object_ref_sink(menu));
  gtk_menu_attach_to_widget(m_menu, GTK_WIDGET(window), nullptr);
  if (theme == browser::MenuTheme::Dark) {
    if (GtkStyleProvider* dark = dark_theme()) {
      // The menu's own window holds the menu, its items and their labels.
      wear(gtk_widget_get_toplevel(GTK_WIDGET(m_menu)), dark);
    }
  }
  g_signal_connect(m_menu, "selection-done", G_CALLBACK(on_selection_done), this);
  m_armed_at = g_get_monotonic_time() +
               (arming == browser::MenuArming::AfterAMoment ? kArmingMicroseconds : 0);
  // Ahead of the menu's own handlers, which choose on a release or an activating key.
  g_signal_connect(m_menu, "button-release-event", G_CALLBACK(on_early_release), this);
  if (place) {
    // The menu at a field belongs to the document the field is in: it goes when the view shows
    // another document, is hidden or goes away.
    m_view = GTK_WIDGET(view);
    m_field = at;
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_view_load_changed), this);
    g_signal_connect(m_view, "unmap", G_CALLBACK(on_view_gone), this);
    g_signal_connect(m_view, "destroy", G_CALLBACK(on_view_gone), this);
    g_signal_connect(m_menu, "key-press-event", G_CALLBACK(on_chooser_key), this);
    g_signal_connect(m_menu, "button-press-event", G_CALLBACK(on_chooser_press), this);
    // Below the field, its left edge on the field's (above it when there is no room below). No
    // trigger: the window's last press may be long past when the Tab key brought the field.
    gtk_menu_popup_at_rect(m_menu, gtk_widget_get_window(GTK_WIDGET(window)), &at,
                           GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    if (Status shown = came_up(); !shown) return shown;
    // The page decides where its field is: it may have put it so that the menu opens right
    // under the pointer, for the user's next click to choose. Such a menu is not shown.
    if (under_pointer(m_menu)) {
      forget_menu();
      return make_error("the menu would open under the pointer");
    }
    trace("chooser up");
    return ok_status();
  }
  g_signal_connect(m_menu, "key-press-event", G_CALLBACK(on_early_key), this);
  if (GdkEvent* trigger = usable_trigger(shell.last_button_press(window_label))) {
    gtk_menu_popup_at_pointer(m_menu, trigger);
  } else {
    popup_where_the_pointer_is(m_menu, window);
  }
  return came_up();
}

Status NativeMenus::came_up() {
  // GTK leaves a menu down, saying nothing, when the display refuses it the pointer and keyboard
  // (another program holds them, as its own open menu does): no menu is offering anything then.
  if (m_menu && gtk_widget_get_visible(GTK_WIDGET(m_menu))) return ok_status();
  forget_menu();
  return make_error("the display gave the menu no hold of the pointer and keyboard");
}

bool NativeMenus::on_field(double screen_x, double screen_y) const {
  GtkWidget* toplevel = m_view ? gtk_widget_get_toplevel(m_view) : nullptr;
  GdkWindow* window = toplevel && gtk_widget_get_realized(toplevel) && GTK_IS_WINDOW(toplevel)
                          ? gtk_widget_get_window(toplevel)
                          : nullptr;
  if (!window) return false;
  int x = 0;
  int y = 0;
  gdk_window_get_origin(window, &x, &y);
  return screen_x >= x + m_field.x && screen_x < x + m_field.x + m_field.width &&
         screen_y >= y + m_field.y && screen_y < y + m_field.y + m_field.height;
}

bool NativeMenus::still_arming() const {
  return g_get_monotonic_time() < m_armed_at;
}

gboolean NativeMenus::on_early_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* menus = static_cast<NativeMenus*>(self);
  if (menus->m_kept_button != 0 && event->button == menus->m_kept_button) {
    menus->m_kept_button = 0;
    return TRUE;
  }
  return menus->still_arming() ? TRUE : FALSE;
}

gboolean NativeMenus::on_early_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<NativeMenus*>(self)->still_arming() && activates(event->keyval) ? TRUE : FALSE;
}

gboolean NativeMenus::on_chooser_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* menus = static_cast<NativeMenus*>(self);
  if (event->is_modifier) return FALSE;
  if (stays_with_chooser(event->keyval)) {
    return menus->still_arming() && activates(event->keyval) ? TRUE : FALSE;
  }
  // Any other key is the user typing at the field: the menu goes, and the key, which its grab
  // took, goes to the field's window as if it had arrived there.
  GtkWidget* view = menus->m_view;
  GtkWidget* toplevel = view ? gtk_widget_get_toplevel(view) : nullptr;
  GdkWindow* target = toplevel && gtk_widget_get_realized(toplevel) && GTK_IS_WINDOW(toplevel)
                          ? gtk_widget_get_window(toplevel)
                          : nullptr;
  if (target) {
    // Keys typed on before the grab has ended still arrive at the menu's window: they follow
    // this one, in order, until the menu is destroyed.
    GtkWidget* menu_window = gtk_widget_get_toplevel(GTK_WIDGET(menus->m_menu));
    for (const char* signal : {"key-press-event", "key-release-event"}) {
      g_signal_connect_data(
          menu_window, signal, G_CALLBACK(on_late_key), g_object_ref(target),
          [](gpointer data, GClosure*) { g_object_unref(data); }, GConnectFlags(0));
    }
  }
  menus->forget_menu();
  if (target) put_key(event, target);
  return TRUE;
}

gboolean NativeMenus::on_chooser_press(GtkWidget* menu, GdkEventButton* event, gpointer self) {
  auto* menus = static_cast<NativeMenus*>(self);
  GdkWindow* own = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
  if (!own || at_window(own, event->x_root, event->y_root)) return FALSE;
  // A press on the field the menu is for (a double click's second, or a click to place the
  // caret) is the user still at that field: the menu stays, and takes the press and its
  // release. Passed on, the press would close the menu and reach the page without its release,
  // as a press that never becomes a click, and leave the user with no menu at all.
  if (menus->on_field(event->x_root, event->y_root)) {
    menus->m_kept_button = event->button;
    return TRUE;
  }
  // A press outside the menu is meant for what the user sees there, most often the page's next
  // field: the menu goes, and the press goes on to the window now under the pointer.
  menus->forget_menu();
  GdkDevice* device = gdk_event_get_device(reinterpret_cast<GdkEvent*>(event));
  int x = 0;
  int y = 0;
  GdkWindow* below = device ? gdk_device_get_window_at_position(device, &x, &y) : nullptr;
  if (below && below != own) {
    GdkEvent* press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    g_clear_object(&press->button.window);
    press->button.window = GDK_WINDOW(g_object_ref(below));
    press->button.x = x;
    press->button.y = y;
    gdk_event_put(press);
    gdk_event_free(press);
  }
  return TRUE;
}

gboolean NativeMenus::on_late_key(GtkWidget*, GdkEventKey* event, gpointer target) {
  put_key(event, GDK_WINDOW(target));
  return TRUE;
}

void NativeMenus::on_view_load_changed(GtkWidget*, int load_event, gpointer self) {
  if (load_event == WEBKIT_LOAD_COMMITTED) static_cast<NativeMenus*>(self)->forget_menu();
}

void NativeMenus::on_view_gone(GtkWidget*, gpointer self) {
  static_cast<NativeMenus*>(self)->forget_menu();
}

Status NativeMenus::write_clipboard(std::string_view text) {
  return m_app.run_main_sync([&]() -> Status {
    m_app.gtk_shell()->write_clipboard_text(text);
    return ok_status();
  });
}

void NativeMenus::on_activate(GtkMenuItem* item, gpointer self) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemId));
  auto* menus = static_cast<NativeMenus*>(self);
  if (id && menus->m_handler) menus->m_handler(id);
}

void NativeMenus::on_selection_done(GtkMenuShell*, gpointer self) {
  // Emitted after the chosen item's activation, and when the menu is dismissed.
  static_cast<NativeMenus*>(self)->forget_menu();
}

void NativeMenus::forget_menu() {
  if (GtkWidget* view = std::exchange(m_view, nullptr)) {
    g_signal_handlers_disconnect_by_data(view, this);
    if (m_menu) trace("chooser down");
  }
  m_kept_button = 0;
  if (!m_menu) return;
  GtkMenu* menu = std::exchange(m_menu, nullptr);
  g_signal_handlers_disconnect_by_data(menu, this);
  // Down now (its grab ends with it); destroyed once the menu's own signal emission has unwound.
  gtk_menu_popdown(menu);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      menu, g_object_unref);
}

std::shared_ptr<NativeMenus> install_native_menus(ShellApp& app, NativeMenus::Handler handler) {
  auto menus = std::make_shared<NativeMenus>(app, std::move(handler));
  app.manage<browser::MenuHost>(menus);
  return menus;
}

}  // namespace tov::platform
