#pragma once

// The GTK side of the context menus: plain GtkMenus popped up under the pointer with the
// window's last button press as their trigger, in the light or dark look of the theme the
// window's interface shows, and the clipboard. The id of a chosen item goes
// to the handler the menus were installed with, on the main thread.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/menu_host.h"

namespace tov::platform {

class ShellApp;

class NativeMenus final : public browser::MenuHost {
 public:
  using Handler = std::function<void(std::string_view item_id)>;

  NativeMenus(ShellApp& app, Handler handler);
  ~NativeMenus() override;

  Status popup_menu(std::string_view window_label,
                    const std::vector<browser::MenuItem>& items) override;
  Status popup_menu_at(std::string_view window_label, std::string_view view_label,
                       const browser::PageRect& rect, const std::vector<browser::MenuItem>& items,
                       browser::MenuArming arming) override;
  Status write_clipboard(std::string_view text) override;

  // The menu shown now, or null (main thread).
  GtkMenu* shown_menu() const { return m_menu; }

 private:
  enum class MenuTheme { Light, Dark };
  // Where a menu opens: under the pointer, or below a rectangle of a tab's page.
  struct PagePlace {
    std::string view_label;
    browser::PageRect rect;
  };
  Status ask_theme_then_show(std::string_view window_label, std::vector<browser::MenuItem> items,
                             std::optional<PagePlace> place, browser::MenuArming arming);
  // Builds the menu and pops it up (main thread).
  void show_menu(const std::string& window_label, const std::vector<browser::MenuItem>& items,
                 MenuTheme theme, const std::optional<PagePlace>& place,
                 browser::MenuArming arming);
  static gboolean on_early_release(GtkWidget* menu, GdkEventButton* event, gpointer self);
  static gboolean on_early_key(GtkWidget* menu, GdkEventKey* event, gpointer self);
  bool still_arming() const;
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_selection_done(GtkMenuShell* menu, gpointer self);
  void forget_menu();

  ShellApp& m_app;
  Handler m_handler;
  GtkMenu* m_menu = nullptr;  // main thread
  unsigned m_requests = 0;    // main thread: menus asked for so far
  gint64 m_armed_at = 0;      // main thread: when the menu shown takes a choice (monotonic µs)
  // Lets answers that arrive after the menus are gone find out.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Makes the menus available to the browser: manages the host. Main thread, after the shell is
// built.
std::shared_ptr<NativeMenus> install_native_menus(ShellApp& app, NativeMenus::Handler handler);

}  // namespace tov::platform
