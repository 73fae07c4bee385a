#include "platform/shell/fullscreen_notice.h"

#include <algorithm>
#include <map>

#include "browser/page_tools/fullscreen_notice.h"
#include "platform/windows/native_window.h"

namespace tov::platform {

namespace {

// Long enough to read both lines, short enough not to stand over a film for long. Counted from
// when the page is drawn over the whole screen: on a busy machine the window manager and the
// page may take seconds to get there, and the notice must be read over the page that took the
// screen.
constexpr guint kShownMs = 4000;
// Below the top edge of the screen, where a page's own fake address bar would be.
constexpr int kTopMargin = 24;
// A site's name is the page's text: a long one is cut at its start, so that the end, which
// says whose site it is, stays.
constexpr int kLongestSite = 60;

constexpr const char* kLook =
    "window.tov-fullscreen-notice { background-color: rgba(32, 33, 36, 0.96); "
    "  border: 1px solid rgb(95, 99, 104); }"
    "window.tov-fullscreen-notice label { color: rgb(241, 243, 244); font-size: 15px; }"
    "window.tov-fullscreen-notice label#site { font-weight: bold; }";

struct Notice {
  GtkWidget* widget = nullptr;
  guint timer = 0;  // runs once the page is drawn under it
};

// By the window it lies over.
std::map<GtkWindow*, Notice>& notices() {
  static auto* map = new std::map<GtkWindow*, Notice>();
  return *map;
}

GtkCssProvider* look() {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, kLook, -1, nullptr);
    return p;
  }();
  return provider;
}

void style(GtkWidget* widget) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(look()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWidget* label(const char* name, const std::string& text) {
  // Plain text: nothing of a site's name is read as markup.
  GtkWidget* widget = gtk_label_new(text.c_str());
  gtk_widget_set_name(widget, name);
  style(widget);
  return widget;
}

// Forgets the notice of `window` once its widget goes, whichever way.
void on_notice_destroy(GtkWidget* widget, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  auto it = notices().find(window);
  if (it == notices().end() || it->second.widget != widget) return;
  if (it->second.timer) g_source_remove(it->second.timer);
  notices().erase(it);
}

gboolean on_time_up(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  auto it = notices().find(window);
  if (it == notices().end()) return G_SOURCE_REMOVE;
  it->second.timer = 0;
  gtk_widget_destroy(it->second.widget);
  return G_SOURCE_REMOVE;
}

// The window is going: so does its notice (before the widget of the window is finalized).
void on_window_destroy(GtkWidget* window, gpointer) {
  end_fullscreen_notice(GTK_WINDOW(window));
}

}  // namespace

void show_fullscreen_notice(GtkWindow* window, const std::string& site) {
  end_fullscreen_notice(window);
  GtkWidget* notice = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_type_hint(GTK_WINDOW(notice), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_transient_for(GTK_WINDOW(notice), window);
  gtk_window_set_accept_focus(GTK_WINDOW(notice), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(notice), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(notice), FALSE);
  gtk_style_context_add_class(gtk_widget_get_style_context(notice), "tov-fullscreen-notice");
  style(notice);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_margin_start(box, 22);
  gtk_widget_set_margin_end(box, 22);
  gtk_widget_set_margin_top(box, 12);
  gtk_widget_set_margin_bottom(box, 12);
  if (!site.empty()) {
    GtkWidget* name = label("site", site);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_START);
    gtk_label_set_max_width_chars(GTK_LABEL(name), kLongestSite);
    gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), label("hint", browser::kFullscreenLeaveHint), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(notice), box);
  gtk_widget_show_all(box);
  const std::string said = site.empty() ? std::string(browser::kFullscreenLeaveHint)
                                        : site + ": " + browser::kFullscreenLeaveHint;
  gtk_window_set_title(GTK_WINDOW(notice), said.c_str());

  GtkRequisition size{};
  gtk_widget_get_preferred_size(notice, nullptr, &size);
  const GdkRectangle area = monitor_area_of(window);
  gtk_window_move(GTK_WINDOW(notice), area.x + std::max(0, (area.width - size.width) / 2),
                  area.y + kTopMargin);

  Notice& entry = notices()[window];
  entry.widget = notice;
  g_signal_connect(notice, "destroy", G_CALLBACK(on_notice_destroy), window);
  if (!g_signal_handler_find(window, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                             reinterpret_cast<gpointer>(on_window_destroy), nullptr))
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  gtk_widget_show(notice);
  // No pointer event lands on it: a click over the notice is the page's. Set once the window is
  // shown: GTK gives a window the whole of its area as it maps it.
  cairo_region_t* nothing = cairo_region_create();
  gtk_widget_input_shape_combine_region(notice, nothing);
  cairo_region_destroy(nothing);
}

void count_fullscreen_notice(GtkWindow* window) {
  auto it = notices().find(window);
  if (it == notices().end() || it->second.timer) return;
  it->second.timer = g_timeout_add(kShownMs, on_time_up, window);
}

void end_fullscreen_notice(GtkWindow* window) {
  auto it = notices().find(window);
  if (it == notices().end()) return;
  // Its destroy handler forgets it and stops its timer.
  gtk_widget_destroy(it->second.widget);
}

void raise_fullscreen_notice(GtkWindow* window) {
  auto it = notices().find(window);
  if (it == notices().end()) return;
  if (GdkWindow* gdk = gtk_widget_get_window(it->second.widget)) gdk_window_raise(gdk);
}

GtkWindow* fullscreen_notice_of(GtkWindow* window) {
  auto it = notices().find(window);
  return it == notices().end() ? nullptr : GTK_WINDOW(it->second.widget);
}

bool fullscreen_notice_counting(GtkWindow* window) {
  auto it = notices().find(window);
  return it != notices().end() && it->second.timer != 0;
}

}  // namespace tov::platform
