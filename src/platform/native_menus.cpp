#include "platform/native_menus.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/gtk_shell.h"
#include "platform/shell_app.h"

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
    show_menu(std::string(window_label), items, theme, place, arming);
    return ok_status();
  });
}

void NativeMenus::show_menu(const std::string& window_label,
                            const std::vector<browser::MenuItem>& items, browser::MenuTheme theme,
                            const std::optional<PagePlace>& place, browser::MenuArming arming) {
  GtkShell& shell = *m_app.gtk_shell();
  GtkWindow* window = shell.gtk_window(window_label);
  if (!window) return;
  GdkRectangle at{};
  WebKitWebView* view = place ? shell.web_view(place->view_label) : nullptr;
  if (place) {
    // The view may have moved to another window since it asked.
    if (!view || !page_rect_in_window(view, place->rect, at)) return;
    window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  }

  // One menu at a time: a new one replaces the one still up.
  if (m_menu) {
    g_signal_handlers_disconnect_by_data(m_menu, this);
    gtk_widget_destroy(GTK_WIDGET(m_menu));
    g_object_unref(m_menu);
    m_menu = nullptr;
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
  g_signal_connect(m_menu, "key-press-event", G_CALLBACK(on_early_key), this);
  if (place) {
    // Below the field, its left edge on the field's (above it when there is no room below). No
    // trigger: the window's last press may be long past when the Tab key brought the field.
    gtk_menu_popup_at_rect(m_menu, gtk_widget_get_window(GTK_WIDGET(window)), &at,
                           GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  } else if (GdkEvent* trigger = usable_trigger(shell.last_button_press(window_label))) {
    gtk_menu_popup_at_pointer(m_menu, trigger);
  } else {
    popup_where_the_pointer_is(m_menu, window);
  }
}

bool NativeMenus::still_arming() const {
  return g_get_monotonic_time() < m_armed_at;
}

gboolean NativeMenus::on_early_release(GtkWidget*, GdkEventButton*, gpointer self) {
  return static_cast<NativeMenus*>(self)->still_arming() ? TRUE : FALSE;
}

gboolean NativeMenus::on_early_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  return static_cast<NativeMenus*>(self)->still_arming() && activates(event->keyval) ? TRUE : FALSE;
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
  if (!m_menu) return;
  GtkMenu* menu = std::exchange(m_menu, nullptr);
  g_signal_handlers_disconnect_by_data(menu, this);
  // Destroyed once the menu's own signal emission has unwound.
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
