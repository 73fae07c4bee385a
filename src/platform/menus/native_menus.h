#pragma once

// The GTK side of the context menus: plain GtkMenus popped up under the pointer with the
// window's last button press as their trigger, in the light or dark look they are given (the
// theme the window's interface last told), and the clipboard. The id of a chosen item goes
// to the handler the menus were installed with, on the main thread.
// A menu at a page's field (the login chooser) keeps only the keys that move through it, choose
// or close it: any other key closes it and goes on to the field's window, so typing at the field
// goes into the field; a press outside it closes it and goes on to what is under the pointer, so
// the click on the page's next field reaches that field. It is never opened with itself under
// the pointer, and it goes when its view shows another document, is hidden or goes away.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/common/menu_host.h"

namespace tov::platform {

class ShellApp;

class NativeMenus final : public browser::MenuHost {
 public:
  using Handler = std::function<void(std::string_view item_id)>;

  NativeMenus(ShellApp& app, Handler handler);
  ~NativeMenus() override;

  Status popup_menu(std::string_view window_label, const std::vector<browser::MenuItem>& items,
                    browser::MenuTheme theme) override;
  Status popup_menu_at(std::string_view window_label, std::string_view view_label,
                       const browser::PageRect& rect, const std::vector<browser::MenuItem>& items,
                       browser::MenuArming arming, browser::MenuTheme theme) override;
  Status write_clipboard(std::string_view text) override;

  // The menu shown now, or null (main thread).
  GtkMenu* shown_menu() const { return m_menu; }

 private:
  // Where a menu opens: under the pointer, or below a rectangle of a tab's page.
  struct PagePlace {
    std::string view_label;
    browser::PageRect rect;
  };
  Status show_now(std::string_view window_label, const std::vector<browser::MenuItem>& items,
                  const std::optional<PagePlace>& place, browser::MenuArming arming,
                  browser::MenuTheme theme);
  // Builds the menu and pops it up (main thread). The menu up before goes in any case.
  Status show_menu(const std::string& window_label, const std::vector<browser::MenuItem>& items,
                   browser::MenuTheme theme, const std::optional<PagePlace>& place,
                   browser::MenuArming arming);
  // Whether the menu just popped up is showing; one the display would not show is let go.
  Status came_up();
  static gboolean on_early_release(GtkWidget* menu, GdkEventButton* event, gpointer self);
  static gboolean on_early_key(GtkWidget* menu, GdkEventKey* event, gpointer self);
  static gboolean on_chooser_key(GtkWidget* menu, GdkEventKey* event, gpointer self);
  static gboolean on_chooser_press(GtkWidget* menu, GdkEventButton* event, gpointer self);
  static gboolean on_late_key(GtkWidget* menu_window, GdkEventKey* event, gpointer target);
  static void on_view_load_changed(GtkWidget* view, int load_event, gpointer self);
  static void on_view_gone(GtkWidget* view, gpointer self);
  bool still_arming() const;
  // Whether a point of the screen lies on the field the menu shown is at.
  bool on_field(double screen_x, double screen_y) const;
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_selection_done(GtkMenuShell* menu, gpointer self);
  // Lets go of the menu shown (popped down, destroyed once idle) and of the view it was at.
  void forget_menu();

  ShellApp& m_app;
  Handler m_handler;
  GtkMenu* m_menu = nullptr;    // main thread
  GtkWidget* m_view = nullptr;  // main thread: the view a menu at a page's field belongs to
  gint64 m_armed_at = 0;        // main thread: when the menu shown takes a choice (monotonic µs)
  // Main thread, for a menu at a page's field: the field, in its toplevel window's coordinates,
  // and the button of a press on it the menu kept (its release is the menu's too), or 0.
  GdkRectangle m_field{};
  guint m_kept_button = 0;
};

// Makes the menus available to the browser: manages the host. Main thread, after the shell is
// built.
std::shared_ptr<NativeMenus> install_native_menus(ShellApp& app, NativeMenus::Handler handler);

}  // namespace tov::platform
