#include "platform/menus/native_menus.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/ground/trace.h"
#include "platform/menus/login_chooser_popup.h"
#include "platform/menus/menu_look.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"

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

}  // namespace

NativeMenus::NativeMenus(ShellApp& app, Handler handler)
    : m_app(app), m_handler(std::move(handler)) {}

NativeMenus::~NativeMenus() {
  m_chooser.reset();
  if (m_menu) {
    g_signal_handlers_disconnect_by_data(m_menu, this);
    gtk_widget_destroy(GTK_WIDGET(m_menu));
    g_object_unref(m_menu);
  }
}

GtkWindow* NativeMenus::shown_chooser() const {
  return m_chooser ? m_chooser->window() : nullptr;
}

std::vector<std::string> NativeMenus::chooser_entries() const {
  return m_chooser ? m_chooser->labels() : std::vector<std::string>{};
}

std::optional<std::size_t> NativeMenus::chooser_highlight() const {
  return m_chooser ? m_chooser->highlighted() : std::nullopt;
}

bool NativeMenus::chooser_armed() const {
  return m_chooser && m_chooser->armed();
}

Status NativeMenus::popup_menu(std::string_view window_label,
                               const std::vector<browser::MenuItem>& items,
                               browser::MenuTheme theme) {
  return m_app.run_main_sync([&]() -> Status {
    if (!m_app.gtk_shell()->gtk_window(window_label)) {
      return make_error("no window labelled `" + std::string(window_label) + "`");
    }
    return show_menu(std::string(window_label), items, theme);
  });
}

Status NativeMenus::popup_menu_at(std::string_view window_label, std::string_view view_label,
                                  const browser::PageRect& rect,
                                  const std::vector<browser::MenuItem>& items,
                                  browser::MenuArming arming, browser::MenuTheme theme,
                                  double asked_ms) {
  return m_app.run_main_sync([&]() -> Status {
    if (!m_app.gtk_shell()->gtk_window(window_label)) {
      return make_error("no window labelled `" + std::string(window_label) + "`");
    }
    if (!m_app.gtk_shell()->web_view(view_label)) {
      return make_error("no view labelled `" + std::string(view_label) + "`");
    }
    return show_chooser(std::string(view_label), rect, items, arming, theme, asked_ms);
  });
}

// One menu or chooser at a time: a new one replaces the one still up, even when it cannot be
// shown itself, so none is left offering what an earlier request asked for.
void NativeMenus::forget_all() {
  forget_chooser();
  forget_menu();
}

Status NativeMenus::show_menu(const std::string& window_label,
                              const std::vector<browser::MenuItem>& items,
                              browser::MenuTheme theme) {
  forget_all();
  GtkShell& shell = *m_app.gtk_shell();
  GtkWindow* window = shell.gtk_window(window_label);
  if (!window) return make_error("no window labelled `" + window_label + "`");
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
    if (GtkStyleProvider* dark = dark_menu_theme()) {
      // The menu's own window holds the menu, its items and their labels.
      wear_menu_look(gtk_widget_get_toplevel(GTK_WIDGET(m_menu)), dark);
    }
  }
  g_signal_connect(m_menu, "selection-done", G_CALLBACK(on_selection_done), this);
  if (GdkEvent* trigger = usable_trigger(shell.last_button_press(window_label))) {
    gtk_menu_popup_at_pointer(m_menu, trigger);
  } else {
    popup_where_the_pointer_is(m_menu, window);
  }
  return came_up();
}

Status NativeMenus::show_chooser(const std::string& view_label, const browser::PageRect& rect,
                                 const std::vector<browser::MenuItem>& items,
                                 browser::MenuArming arming, browser::MenuTheme theme,
                                 double asked_ms) {
  forget_all();
  WebKitWebView* view = m_app.gtk_shell()->web_view(view_label);
  GdkRectangle at{};
  // The view may have moved to another window since it asked, or be off screen.
  if (!view || !page_rect_in_window(view, rect, at)) return make_error("the view is not on screen");
  const gint64 armed_at = g_get_monotonic_time() +
                          (arming == browser::MenuArming::AfterAMoment ? kArmingMicroseconds : 0);
  auto shown = LoginChooserPopup::show(
      view, at, items, armed_at, asked_ms,
      theme == browser::MenuTheme::Dark ? dark_menu_theme() : nullptr,
      [this](std::string item_id) {
        forget_chooser();
        if (m_handler) m_handler(item_id);
      },
      [this] { forget_chooser(); });
  if (!shown) return make_error(shown.error().message);
  m_chooser = std::move(*shown);
  ++m_choosers_shown;
  trace("chooser up");
  return ok_status();
}

Status NativeMenus::came_up() {
  // GTK leaves a menu down, saying nothing, when the display refuses it the pointer and keyboard
  // (another program holds them, as its own open menu does): no menu is offering anything then.
  if (m_menu && gtk_widget_get_visible(GTK_WIDGET(m_menu))) return ok_status();
  forget_menu();
  return make_error("the display gave the menu no hold of the pointer and keyboard");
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

void NativeMenus::forget_chooser() {
  if (!m_chooser) return;
  m_chooser.reset();
  trace("chooser down");
}

void NativeMenus::forget_menu() {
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
