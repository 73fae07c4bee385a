#pragma once

// The native context menus: the tab menu a right-click on a tab strip's tab asks for, and the
// page menu a right-click in a page asks for. Each shown menu leaves what it was shown for in
// `menu_target`; the first menu event takes it out and acts on it (commands/menu_actions.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/common/menu_host.h"
#include "browser/model/browser_state.h"
#include "core/app.h"
#include "core/command.h"

namespace tov::browser {

// What the tab menu offers depends on.
struct TabMenuFacts {
  bool pinned = false;
  bool muted = false;
  bool grouped = false;
  bool group_collapsed = false;
  bool several_tabs = false;   // the window has more than one tab
  bool tabs_to_right = false;  // tabs stand right of this one
  bool next_window = false;    // "Move tab to next window" has somewhere to go
};
std::vector<MenuItem> tab_menu_items(const TabMenuFacts& facts);

// The items for a page right-click: link items, selection items, then the page's own.
std::vector<MenuItem> page_menu_items(const PageMenuRequest& request);

// Labels longer than 48 characters keep 45 and end with "…”".
std::string shorten_menu_label(std::string_view label);
// Whether a selection (already trimmed) reads as an address worth opening.
bool selection_looks_like_address(std::string_view text);

// The first other registered window (in registration order) that may exchange tabs with it.
std::optional<std::string> next_window_for(BrowserState& state, std::string_view window_label);

// Pops up the tab's menu in the window. Errors: "unknown tab id: <id>" (also for a tab of
// another window), "no window labelled `<label>`", or the platform's text.
Status show_tab_menu(App& app, std::string_view window_label, std::string_view tab_id);
// Pops up the page menu; a failure is one line on standard error.
void show_page_menu(App& app, PageMenuRequest request);

// show_tab_menu.
// The theme the window's interface last told; before it has told any, the one it starts with
// (a private window's interface always shows the dark theme). Menus wear it.
MenuTheme window_theme(App& app, std::string_view window_label);

// The refusal of `set_window_theme` to anything but a window's own interface.
inline constexpr std::string_view kWindowThemeRefusal =
    "only a window's own interface tells its theme";

void register_context_menu_commands(CommandTable& table);

}  // namespace tov::browser
