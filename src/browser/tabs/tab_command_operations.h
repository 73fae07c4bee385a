#pragma once

// The operations behind the tab and window commands: building a tab's content web view,
// creating and activating tabs, opening browser windows, laying a window's views out, split
// view and the tab-list event. Each takes one `BrowserState` lock at a time, copies what it
// needs and releases it before any window or web-view call, event or session save.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/model/browser_state.h"
#include "browser/model/layout.h"
#include "browser/tabs/tab_view_host.h"
#include "core/app.h"

namespace tov::browser {

// The managed web-view host (fatal when it is not managed, like every state lookup).
TabViewHost& view_host(App& app);

// The settings the tab operations read, each copied under the settings lock.
struct TabSettings {
  std::string search_prefix;
  bool autofill = true;
  double default_zoom = 1.0;
  MemorySaver memory_saver = MemorySaver::Off;
  EnergySaver energy_saver = EnergySaver::Off;
};
TabSettings read_tab_settings(App& app);

// Sends the window's tab list to its interface as "tabs-changed" (nothing when no view of the
// window listens). Never call it holding a `BrowserState` lock.
void emit_tabs_changed(App& app, std::string_view window_label);
// The same for the window whose strip holds a tab with that web-view label.
void emit_tabs_changed_for_webview(App& app, std::string_view view_label);

// The window's single-view content rectangle.
Rect webview_bounds(App& app, std::string_view window_label);
// Places the window's content views (both panes in split view). Nothing when the window is gone.
void layout_window(App& app, std::string_view window_label);

// Where the window's views keep their web data (its profile, or its private session): a spec
// with the window's label and those fields only.
TabViewSpec view_spec_of_window(App& app, std::string_view window_label);
// Builds (or finds) the tab's content web view in its window for `url`.
Result<ViewBuild> build_tab_webview(App& app, std::string_view window_label,
                                    std::string_view view_label, std::string_view url);

// Opens the address as the window's new active tab. Errors: "empty address", "window
// unavailable", or the web view's build error.
Result<Tab> create_tab_in_window(App& app, std::string_view window_label, std::string_view address);
// Appends a tab per address to the window's strip without building its content web view (no
// event, no save, nothing activated): a web page loads when its tab is first shown, its address
// and title standing in meanwhile. Used to reopen many tabs at once, when building a web
// process per tab would hold the browser up for long. None where an address resolves to
// nothing; all none when the window is gone.
std::vector<std::optional<Tab>> add_unloaded_tabs(App& app, std::string_view window_label,
                                                  const std::vector<std::string>& addresses);
// Makes the tab its window's active one, putting idle tabs to sleep under the memory saver.
// `how`: whether the user moved to it in its window. Errors: "unknown tab id", "window
// unavailable".
Status activate_tab_in_window(App& app, std::string_view tab_id,
                              TabSwitch how = TabSwitch::OnItsOwn);
// The web view of what the window's active tab shows; none for a tab without one (an internal
// or failure page, shown by the interface) or an unknown window.
std::optional<std::string> active_tab_view(App& app, std::string_view window_label);

// Registers and opens a browser window "window-N"; the start tabs are queued for its interface.
// Waits for the main thread: never call it there.
Result<std::string> open_browser_window(App& app, const WindowRequest& request,
                                        std::vector<SessionTab> start_tabs);
// A new ordinary window of the default profile, full chrome, in its kind's session.
WindowRequest default_window_request(WindowKind kind);

enum class Measure { ChromeHeight, PanelWidth, FindHeight };
// Stores a layout measure of the window (negative values as 0) and lays the window out.
void set_layout_measure(App& app, std::string_view window_label, Measure measure, double value);

// Enters, pairs or leaves split view (none leaves); answers whether split view is on.
Result<bool> toggle_split_view(App& app, std::string_view window_label,
                               const std::optional<std::string>& requested);

}  // namespace tov::browser
