#include "browser/navigation/script_close.h"

#include <optional>
#include <string>

#include "browser/model/browser_state.h"
#include "browser/tabs/tab_close.h"
#include "browser/tabs/tab_command_operations.h"
#include "browser/tabs/tab_view_host.h"

namespace tov::browser {

namespace {

struct Closing {
  ScriptClose what = ScriptClose::Ignored;
  std::string tab_id;
  std::optional<std::string> opener;  // the web-view label of the page that opened it
  bool in_front = false;              // the active tab of its window
};

Closing what_to_close(BrowserState& state, std::string_view window_label,
                      std::string_view view_label) {
  std::optional<WindowKind> kind;
  std::optional<std::string> window_opener;
  state.window_manager.with([&](WindowManager& manager) {
    if (const WindowEntry* entry = manager.find_entry(window_label)) {
      kind = entry->kind;
      if (entry->opener) window_opener = entry->opener->tab;
    }
  });
  if (!kind) return {};
  return state.windows.with([&](std::vector<BrowserWindow>& windows) -> Closing {
    BrowserWindow* window = find_window(windows, window_label);
    Tab* tab = window ? find_tab_by_label(window->tabs, view_label) : nullptr;
    // What the user has used is the user's, whoever opened it.
    if (!tab || tab->user_use == UserUse::Used) return {};
    // A popup window is the page's from the start; its only tab closes with the window.
    if (*kind == WindowKind::Popup && window->tabs.size() == 1) {
      return {ScriptClose::WindowClosed, tab->id, window_opener, tab->active};
    }
    if (tab->opened_by) return {ScriptClose::TabClosed, tab->id, tab->opened_by, tab->active};
    return {};
  });
}

// The opening page's tab comes to the front of its window, and its window to the front.
void bring_back(App& app, const std::string& opener_view) {
  auto& state = app.state<BrowserState>();
  std::optional<std::pair<std::string, std::string>> found;  // window label, tab id
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    for (auto& window : windows) {
      if (Tab* tab = find_tab_by_label(window.tabs, opener_view)) {
        found = std::make_pair(window.label, tab->id);
        return;
      }
    }
  });
  if (!found) return;
  (void)activate_tab_in_window(app, found->second);
  TabViewHost& host = view_host(app);
  if (host.window_exists(found->first)) host.present_window(found->first);
}

}  // namespace

ScriptClose on_page_close_request(App& app, std::string_view window_label,
                                  std::string_view view_label) {
  const Closing closing = what_to_close(app.state<BrowserState>(), window_label, view_label);
  // Only the page the user was looking at gives way to its opener: a tab in the background, or
  // a window the user is not in, leaves the user's tab and window as they are.
  const bool user_saw_it = closing.what != ScriptClose::Ignored && closing.in_front &&
                           view_host(app).window_has_focus(window_label);
  switch (closing.what) {
    case ScriptClose::Ignored:
      return ScriptClose::Ignored;
    case ScriptClose::WindowClosed:
      view_host(app).close_window(window_label);
      break;
    case ScriptClose::TabClosed:
      // A failure after the tab left its strip (its window's next tab) leaves the close standing.
      (void)close_tab_core(app, closing.tab_id);
      break;
  }
  if (closing.opener && user_saw_it) bring_back(app, *closing.opener);
  return closing.what;
}

void note_user_use(BrowserState& state, std::string_view tab_id) {
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    for (auto& window : windows) {
      if (Tab* tab = find_tab(window.tabs, tab_id)) {
        tab->user_use = UserUse::Used;
        return;
      }
    }
  });
}

}  // namespace tov::browser
