/*
 * Stands in for the menu host in tests by copying each accepted request into public vectors the
 * test reads afterwards. A test sets popup_error beforehand to make both popup calls fail.
 */
#pragma once

// A display-free MenuHost: the menus popped up and the clipboard are recorded.

#include <string>
#include <vector>

#include "browser/common/menu_host.h"

namespace tov::browser::testing {

class FakeMenuHost : public MenuHost {
 public:
  struct Shown {
    std::string window;
    std::vector<MenuItem> items;
    MenuTheme theme = MenuTheme::Light;
  };
  Status popup_menu(std::string_view window, const std::vector<MenuItem>& items,
                    MenuTheme theme) override {
    // Checked before recording, so a refused menu never appears in shown.
    if (!popup_error.empty()) return make_error(popup_error);
    shown.push_back({std::string(window), items, theme});
    return ok_status();
  }
  // Position, arming and scale are dropped, so both ways of popping up leave the same record.
  Status popup_menu_at(std::string_view window, std::string_view, const PageRect&,
                       const std::vector<MenuItem>& items, MenuArming, MenuTheme theme,
                       double) override {
    if (!popup_error.empty()) return make_error(popup_error);
    shown.push_back({std::string(window), items, theme});
    return ok_status();
  }
  Status write_clipboard(std::string_view text) override {
    clipboard.emplace_back(text);
    return ok_status();
  }

  std::vector<Shown> shown;
  std::vector<std::string> clipboard;
  // Empty means menus are accepted; clipboard writes ignore it.
  std::string popup_error;
};

}  // namespace tov::browser::testing
