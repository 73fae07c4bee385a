#pragma once

// The GTK side of the context menus: plain GtkMenus popped up under the pointer with the
// window's last button press as their trigger, in the light or dark look they are given (the
// theme the window's interface last told), and the clipboard. The id of a chosen item goes
// to the handler the menus were installed with, on the main thread.
// A menu at a page's field is the login chooser (login_chooser_popup.h): it takes neither the
// keyboard nor the pointer, so the page keeps its focus and every key and click not meant for
// the chooser reaches the page as usual.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/common/menu_host.h"
#include "platform/menus/login_chooser_popup.h"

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
                       browser::MenuArming arming, browser::MenuTheme theme,
                       double asked_ms) override;
  Status write_clipboard(std::string_view text) override;

  // The context menu shown now, or null (main thread).
  GtkMenu* shown_menu() const { return m_menu; }
  // The login chooser shown now (its popup window), or null; its entries as shown, the one
  // highlighted, and whether it takes a choice yet (main thread).
  GtkWindow* shown_chooser() const;
  std::vector<std::string> chooser_entries() const;
  std::optional<std::size_t> chooser_highlight() const;
  bool chooser_armed() const;
  // How many choosers have come up so far (main thread).
  std::uint64_t choosers_shown() const { return m_choosers_shown; }

 private:
  // Build and show the menu or the chooser (main thread). The one up before goes in any case.
  Status show_menu(const std::string& window_label, const std::vector<browser::MenuItem>& items,
                   browser::MenuTheme theme);
  Status show_chooser(const std::string& view_label, const browser::PageRect& rect,
                      const std::vector<browser::MenuItem>& items, browser::MenuArming arming,
                      browser::MenuTheme theme, double asked_ms);
  // Whether the menu just popped up is showing; one the display would not show is let go.
  Status came_up();
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_selection_done(GtkMenuShell* menu, gpointer self);
  // Lets go of the menu shown (popped down, destroyed once idle), of the chooser, or of both.
  void forget_menu();
  void forget_chooser();
  void forget_all();

  ShellApp& m_app;
  Handler m_handler;
  GtkMenu* m_menu = nullptr;  // main thread
  std::unique_ptr<LoginChooserPopup> m_chooser;  // main thread
  std::uint64_t m_choosers_shown = 0;            // main thread
};

// Makes the menus available to the browser: manages the host. Main thread, after the shell is
// built.
std::shared_ptr<NativeMenus> install_native_menus(ShellApp& app, NativeMenus::Handler handler);

}  // namespace tov::platform
