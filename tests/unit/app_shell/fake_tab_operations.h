/*
 * Gives restore code a tab interface whose failures a test can steer and whose effects it can read
 * back. Addresses pass through the browser's own resolver and ids come from the shared state, so
 * the strips it builds can be compared with expected ones. A test sets `failing`, `windows_fail`
 * or `session_file` before the calls they should affect, then inspects `calls`, `loaded` and
 * `muted_views`. Creating or activating a tab saves the session when a file is set; adding
 * unloaded tabs does not.
 */
#pragma once

// Tab operations on a real `BrowserState` without any native view: tabs are appended to the
// window's strip as the browser would, and every call is recorded.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/session.h"
#include "browser/tabs/tab_operations.h"
#include "browser/model/address_resolver.h"

namespace tov::testing {

class FakeTabOperations : public TabOperations {
 public:
  explicit FakeTabOperations(browser::BrowserState& state) : m_state(state) {}

  Result<browser::Tab> create_tab_in_window(std::string_view window_label,
                                            std::string_view address) override {
    // Recorded before the failure check, so a refused creation still shows up in `calls`.
    calls.push_back("create " + std::string(window_label) + " " + std::string(address));
    if (failing.count(std::string(address))) return make_error("window unavailable");
    auto target =
        browser::address_to_target(browser::resolve_address(address), "https://search.example/?q=");
    if (!target) return make_error("empty address");
    browser::Tab tab;
    tab.id = browser::next_tab_id(m_state);
    tab.label = "view-" + tab.id;
    tab.target = *target;
    tab.url = browser::target_to_url(*target);
    tab.active = true;
    loaded.insert(tab.label);
    {
      // The lock lasts only for this block, so the save below runs without it.
      auto windows = m_state.windows.lock();
      auto& tabs = browser::window_record(*windows, window_label).tabs;
      for (auto& other : tabs) other.active = false;
      tabs.push_back(tab);
    }
    // Like the real operation, every change saves the session.
    if (session_file) save_session_to(m_state, *session_file);
    return tab;
  }

  // Tabs without a page: they load (their label joins `loaded`) when activated.
  std::vector<std::optional<browser::Tab>> add_unloaded_tabs(
      std::string_view window_label, const std::vector<std::string>& addresses) override {
    // One slot per address, so result i belongs to address i; a slot stays empty when its address
    // is set to fail or gives no target.
    std::vector<std::optional<browser::Tab>> added(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      calls.push_back("add " + std::string(window_label) + " " + addresses[i]);
      if (failing.count(addresses[i])) continue;
      auto target = browser::address_to_target(browser::resolve_address(addresses[i]),
                                                "https://search.example/?q=");
      if (!target) continue;
      browser::Tab tab;
      tab.id = browser::next_tab_id(m_state);
      tab.label = "view-" + tab.id;
      tab.target = *target;
      tab.url = browser::target_to_url(*target);
      tab.title = tab.url;
      tab.sleeping = true;
      auto windows = m_state.windows.lock();
      browser::window_record(*windows, window_label).tabs.push_back(tab);
      added[i] = tab;
    }
    return added;
  }

  Status activate_tab_in_window(std::string_view tab_id) override {
    calls.push_back("activate " + std::string(tab_id));
    {
      auto windows = m_state.windows.lock();
      bool found = false;
      for (auto& window : *windows) {
        // Only the window that holds the tab is changed; the others keep their own active tab.
        if (!browser::find_tab(window.tabs, tab_id)) continue;
        for (auto& tab : window.tabs) {
          tab.active = tab.id == tab_id;
          if (tab.active) {
            tab.sleeping = false;
            loaded.insert(tab.label);
          }
        }
        found = true;
        break;
      }
      // An unknown id returns before the save, with no tab changed.
      if (!found) return make_error("unknown tab id");
    }
    if (session_file) save_session_to(m_state, *session_file);
    return ok_status();
  }

  Result<std::string> open_browser_window(std::vector<browser::StartTab> start_tabs) override {
    // The counter starts at 1 and is raised first, so the first window opened is "window-2". The
    // number is used up even when opening fails.
    const std::string label = "window-" + std::to_string(++m_windows);
    calls.push_back("open " + label);
    if (windows_fail) return make_error("no window");
    // The tabs are only queued under the new label. They reach a strip when a restore runs for
    // that label.
    browser::queue_window_start_tabs(m_state, label, std::move(start_tabs));
    return label;
  }

  void emit_tabs_changed(std::string_view window_label) override {
    calls.push_back("emit " + std::string(window_label));
  }
  void set_page_muted(std::string_view webview_label, bool muted) override {
    muted_views.push_back(std::string(webview_label) + (muted ? "=true" : "=false"));
  }
  void layout_window(std::string_view window_label) override {
    calls.push_back("layout " + std::string(window_label));
  }

  std::vector<std::string> calls;
  std::vector<std::string> muted_views;
  // Labels of the tabs whose page was loaded (created loaded, or activated).
  std::set<std::string> loaded;
  std::set<std::string> failing;
  // Every new window fails to open.
  bool windows_fail = false;
  std::optional<std::filesystem::path> session_file;

 private:
  // Not owned: the state must outlive this object.
  browser::BrowserState& m_state;
  int m_windows = 1;
};

}  // namespace tov::testing
