/*
 * Carries out the window and tab commands for zoom, printing, the inspector and full screen. Each
 * command resolves its window or tab first and then acts through TabViewHost or PageToolsHost,
 * returning the first error it meets. The zoom factor lives in the window's record in
 * BrowserState, while the inspector and full screen states are asked from the host at each toggle
 * and not kept here.
 */
#include "browser/page_tools/page_tools.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "browser/model/browser_state.h"
#include "browser/model/caller_window.h"
#include "browser/page_tools/page_tools_host.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"

namespace tov::browser {

namespace {

// The content web view of a tab, by the tab's id; none when the tab shows one of the browser's
// own pages.
Result<std::optional<std::string>> live_view_of_tab(App& app, std::string_view tab_id) {
  // Two kinds of failure stay apart: an unresolved window or label is an error, while a tab
  // without a content view is a success holding nothing, which lets each command word its own
  // message.
  auto& state = app.state<BrowserState>();
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();
  auto label = tab_webview_label(state, *window, tab_id);
  if (!label) return label.error();
  if (!view_host(app).view_exists(*label)) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*label));
}

CommandResult zoom_window(const Call& call) {
  auto word = Args(call).choice("direction", {"in", "out", "reset"});
  if (!word) return word.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  const ZoomDirection direction = *word == "in"    ? ZoomDirection::In
                                  : *word == "out" ? ZoomDirection::Out
                                                   : ZoomDirection::Reset;

  auto& state = call.app.state<BrowserState>();
  // Read, stepped and stored in a single `with`, so the next step starts from the stored, rounded
  // factor.
  const double zoom = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    BrowserWindow& record = window_record(windows, *window);
    record.zoom = next_zoom(record.zoom, direction);
    return record.zoom;
  });
  // The labels are copied out so that the views are called after `with` has returned and not while
  // the window list is in use.
  const std::vector<std::string> labels =
      state.windows.with([&](std::vector<BrowserWindow>& windows) {
        std::vector<std::string> out;
        for (const Tab& tab : window_record(windows, *window).tabs) out.push_back(tab.label);
        return out;
      });
  TabViewHost& views = view_host(call.app);
  for (const auto& label : labels) {
    // Tabs showing the browser's own pages have no content view and are passed over.
    if (views.view_exists(label)) views.set_view_zoom(label, zoom);
  }
  return Json(zoom);
}

CommandResult get_zoom(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  return Json(call.app.state<BrowserState>().windows.with(
      [&](std::vector<BrowserWindow>& windows) { return window_record(windows, *window).zoom; }));
}

CommandResult print_tab(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  auto view = live_view_of_tab(call.app, *tab_id);
  if (!view) return view.error();
  if (!*view) return make_error("this page cannot be printed");
  auto tools = page_tools_host(call.app);
  if (!tools) return tools.error();
  if (auto printed = (*tools)->print(**view); !printed) {
    return printed.error();
  }
  return Json(nullptr);
}

CommandResult toggle_devtools(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  auto view = live_view_of_tab(call.app, *tab_id);
  if (!view) return view.error();
  if (!*view) return make_error("this page has nothing to inspect");
  auto tools = page_tools_host(call.app);
  if (!tools) return tools.error();
  // Asked of the host even after the check above, since the view can close in between; none then
  // gives the same message.
  const std::optional<bool> open = (*tools)->inspector_open(**view);
  if (!open) return make_error("this page has nothing to inspect");
  (*tools)->set_inspector_open(**view, !*open);
  return Json(nullptr);
}

// At once in the dispatcher's call, which runs on the main thread: the host answers inline there.
CommandResult toggle_fullscreen(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  auto tools = page_tools_host(call.app);
  if (!tools) return tools.error();
  auto now = (*tools)->is_fullscreen(*window);
  if (!now) return now.error();
  // The host's state is read just before and inverted, so leaving full screen by another route
  // cannot put the toggle out of step. The answer is the state that was requested.
  if (auto set = (*tools)->set_fullscreen(*window, !*now); !set) return set.error();
  return Json(!*now);
}

}  // namespace

Result<PageToolsHost*> page_tools_host(App& app) {
  auto host = app.try_state<PageToolsHost>();
  if (!host) return make_error("state not managed: " + type_name<PageToolsHost>());
  // A success holds a non-null pointer, so callers check the result alone.
  return host.get();
}

// From 1.0 two steps in give 1.1 and 1.21, and a third gives 1.331, stored as 1.33; one step out
// from there is 1.209, rounded back to 1.21. At 4.6 a step in would be 5.06 and stops at 5.0. Both
// bounds have two decimals, so rounding after the clamp cannot leave the range. Reset ignores the
// current factor.
double next_zoom(double zoom, ZoomDirection direction) {
  auto settle = [](double value) {
    return std::round(std::clamp(value, kPageZoomMin, kPageZoomMax) * 100.0) / 100.0;
  };
  switch (direction) {
    case ZoomDirection::In:
      return settle(zoom * kZoomStep);
    case ZoomDirection::Out:
      return settle(zoom / kZoomStep);
    case ZoomDirection::Reset:
      break;
  }
  return 1.0;
}

void register_page_tools_commands(CommandTable& table) {
  table.add("zoom_window", RunMode::Task, zoom_window);
  table.add("get_zoom", RunMode::AtOnce, get_zoom);
  table.add("print_tab", RunMode::Task, print_tab);
  table.add("toggle_devtools", RunMode::Task, toggle_devtools);
  table.add("toggle_fullscreen", RunMode::AtOnce, toggle_fullscreen);
}

}  // namespace tov::browser
