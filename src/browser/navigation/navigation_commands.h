#pragma once

// Moving a tab: to an address the user typed or picked, one step back or forward, home, again
// (reload), and stopping its load. Web pages show in the tab's content web view, which is
// reused from one web page to the next; the browser's own pages, not-found and failed loads
// are drawn by the interface, and the tab then has no content web view. While it has none, the
// tab's own list of targets is what back and forward walk.

#include <string_view>

#include "base/result.h"
#include "browser/model/browser_state.h"
#include "core/app.h"
#include "core/command.h"

namespace tov::browser {

// Resolves the address (an internal page, a web address or a search) and loads it into the
// tab. Errors: "empty address", and those of `load_target_into_tab`.
Status navigate_tab_to(App& app, std::string_view tab_id, std::string_view address);
// Records the target in the tab (its address, title, loading flag and its own list of
// targets) and shows it. Errors: "unknown tab id", "window unavailable", a web view's build
// error.
Status load_target_into_tab(App& app, std::string_view tab_id, TabTarget target);
// One step (-1 back, +1 forward): in the page's own history when the tab has a content web
// view, otherwise in the tab's list of targets. Errors: "unknown tab id: <id>".
Status history_step(App& app, std::string_view tab_id, int step);
// Loads a failed address again as a new navigation, reloads a web page, or has the interface
// draw its own page again.
Status reload_tab(App& app, std::string_view tab_id);
// Stops the page's load and clears the tab's loading flag.
Status stop_tab(App& app, std::string_view tab_id);
// The homepage setting, or the new-tab page when none is set.
Status go_home(App& app, std::string_view tab_id);

// Whether that tab of that window is muted; false when the tab is not there.
bool tab_is_muted(const std::vector<BrowserWindow>& windows, std::string_view window_label,
                  std::string_view tab_id);

// navigate_tab, go_back, go_forward, go_home, reload_tab and stop_tab.
void register_navigation_commands(CommandTable& table);

}  // namespace tov::browser
