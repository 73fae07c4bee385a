/*
 * Carries out orders on pages and windows: loads, reloads, popup sizes and repeated downloads.
 * Each PageHostGtk method copies its arguments into a task for post_main, and the shell, view,
 * window or context is looked up only when that task runs. If it is gone by then, the order is
 * silently dropped.
 */
#include "platform/pages/page_host.h"

#include <cmath>
#include <string>

#include "browser/navigation/page_handlers.h"
#include "browser/navigation/popups.h"
#include "platform/shell/gtk_shell.h"
#include "platform/pages/page_signals.h"
#include "platform/shell/shell_app.h"
#include "platform/pages/tab_views.h"

namespace tov::platform {

namespace {

// A content view of the shell (never a window's interface view).
WebKitWebView* content_view(GtkShell& shell, std::string_view label) {
  // A label that also names a window is refused, so no load or reload replaces the window's
  // interface.
  if (!shell.has_view(label) || shell.has_window(label)) return nullptr;
  return shell.web_view(label);
}

}  // namespace

void reload_page(ShellApp& app, WebKitWebView* view, std::string_view view_label) {
  if (webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view))) {
    // Marked before the reload starts, so the mark is in place when the engine reports the
    // navigation.
    expect_own_navigation(view, OwnNavigation::Reload);
    webkit_web_view_reload(view);
    return;
  }
  const std::string address = browser::tab_address(app, view_label);
  if (!address.empty()) webkit_web_view_load_uri(view, address.c_str());
}

void PageHostGtk::load_url(std::string_view view_label, std::string url) {
  // The label is copied because the caller's characters may be gone when the task runs. The host
  // itself is captured by pointer and must outlive its tasks.
  m_app.post_main([this, label = std::string(view_label), url = std::move(url)] {
    GtkShell* shell = m_app.gtk_shell();
    if (shell && content_view(*shell, label)) shell->load_uri(label, url);
  });
}

void PageHostGtk::reload(std::string_view view_label) {
  m_app.post_main([this, label = std::string(view_label)] {
    GtkShell* shell = m_app.gtk_shell();
    if (!shell) return;
    if (WebKitWebView* view = content_view(*shell, label)) reload_page(m_app, view, label);
  });
}

void PageHostGtk::size_popup_window(std::string_view window_label, double width, double height) {
  m_app.post_main([this, label = std::string(window_label), width, height] {
    GtkShell* shell = m_app.gtk_shell();
    GtkWindow* window = shell ? shell->gtk_window(label) : nullptr;
    if (!window) return;
    // GTK holds a requested size to these hints, so a popup asked smaller than the minimum gets
    // the minimum.
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(browser::kPopupMinWidth);
    hints.min_height = static_cast<int>(browser::kPopupMinHeight);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // Rounded rather than cut: a width of 400.6 gives 401.
    gtk_window_resize(window, static_cast<int>(std::lround(width)),
                      static_cast<int>(std::lround(height)));
  });
}

void PageHostGtk::download_again(const browser::TabViewSpec& where, std::string url,
                                 std::uint64_t record) {
  m_app.post_main([this, where, url = std::move(url), record] {
    // Needs only a web context, not a live view, so the tab of the first download may have closed.
    if (WebKitWebContext* context = content_context_for(m_app, where)) {
      start_download_again(m_app, context, where.window_label, url, record);
    }
  });
}

}  // namespace tov::platform
