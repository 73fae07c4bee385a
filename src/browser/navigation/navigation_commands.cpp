/*
 * Carries out a tab's moves and binds them to named commands. Typed addresses, home and the reload
 * of a failed page go through navigate_tab_to into load_target_into_tab, which records the target
 * in the tab, then changes the tab's content view, and at the end reports and saves. The
 * operations get only a tab id, so they look up the window and the view label first. Tabs are
 * found anew in each callback on state.windows, since one may have gone between two of them.
 */
#include "browser/navigation/navigation_commands.h"

#include <optional>
#include <string>

#include "browser/model/web_address.h"
#include "browser/model/address_resolver.h"
#include "browser/navigation/page_handlers.h"
#include "browser/navigation/page_load_host.h"
#include "browser/navigation/script_close.h"
#include "browser/common/page_scripts.h"
#include "browser/tabs/session_hooks.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"
#include "store/store.h"

namespace tov::browser {

namespace {

constexpr std::string_view kNewTabAddress = "tovrelin//newtab";

// The label is answered as a copy, so it stays usable once the lock is let go.
std::optional<std::string> window_holding(BrowserState& state, std::string_view tab_id) {
  auto windows = state.windows.lock();
  for (auto& window : *windows) {
    if (find_tab(window.tabs, tab_id)) return window.label;
  }
  return std::nullopt;
}

// The tab's own list of targets: a target equal to the one shown leaves it alone; any other
// drops what lay ahead and is appended.
void push_entry(Tab& tab, const TabTarget& target) {
  // An index past the end means there is no current entry to compare with or cut after. With
  // entries A, B, C and index 0, target D leaves A, D and index 1, while target A changes nothing.
  const bool inside = tab.entry_index < tab.entries.size();
  if (inside && tab.entries[tab.entry_index] == target) return;
  if (inside) tab.entries.resize(tab.entry_index + 1);
  tab.entries.push_back(target);
  tab.entry_index = tab.entries.size() - 1;
}

struct TabPlace {
  std::string window_label;
  std::string view_label;
};

// The two look-ups the step, reload and stop commands make first.
Result<TabPlace> place_of(BrowserState& state, std::string_view tab_id) {
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();
  auto label = tab_webview_label(state, *window, tab_id);
  if (!label) return label.error();
  return TabPlace{std::move(*window), std::move(*label)};
}

}  // namespace

// Takes the window list and not the state, so that it can be called from inside a callback on
// state.windows, as load_target_into_tab does.
bool tab_is_muted(const std::vector<BrowserWindow>& windows, std::string_view window_label,
                  std::string_view tab_id) {
  for (const auto& window : windows) {
    if (window.label != window_label) continue;
    for (const auto& tab : window.tabs) {
      if (tab.id == tab_id) return tab.muted;
    }
  }
  return false;
}

Status navigate_tab_to(App& app, std::string_view tab_id, std::string_view address) {
  const TabSettings settings = read_tab_settings(app);
  std::optional<TabTarget> target =
      address_to_target(resolve_address(address), settings.search_prefix);
  if (!target) return make_error("empty address");
  return load_target_into_tab(app, tab_id, std::move(*target));
}

Status load_target_into_tab(App& app, std::string_view tab_id, TabTarget target) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);

  const std::optional<std::string> window_label = window_holding(state, tab_id);
  if (!window_label) return make_error("unknown tab id");
  if (!host.window_exists(*window_label)) return make_error("window unavailable");
  // The lock was let go after window_holding, so the tab may have been closed since. The label is
  // copied out for the calls to the host that follow.
  const std::optional<std::string> view_label =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
        Tab* tab = find_tab(window_record(windows, *window_label).tabs, tab_id);
        return tab ? std::optional<std::string>(tab->label) : std::nullopt;
      });
  if (!view_label) return make_error("unknown tab id");

  const std::string url = target_to_url(target);
  const std::optional<std::string> title = target_title(target);
  // Read before the tab is changed: one lock at a time.
  const std::optional<std::uint64_t> predecessor =
      last_visit_of_tab(app.state<store::Store>(), tab_id);
  const bool is_web = std::holds_alternative<WebTarget>(target);
  bool active = false;
  const bool updated = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    Tab* tab = find_tab(window_record(windows, *window_label).tabs, tab_id);
    if (!tab) return false;
    active = tab->active;
    tab->predecessor_visit = predecessor;
    push_entry(*tab, target);
    tab->target = target;
    tab->url = url;
    // Only a web target has a load to wait for; a page drawn by the interface clears the flag.
    tab->loading = is_web;
    // A target without a title of its own leaves the old title and title_of standing until
    // something else changes them.
    if (title) {
      tab->title = *title;
      tab->title_of.clear();
    }
    return true;
  });
  if (!updated) return make_error("unknown tab id");

  const auto* web = std::get_if<WebTarget>(&target);
  // Decides the rest of the function: with an address the tab gets a content view, without one its
  // view is closed and the interface takes over.
  const std::optional<std::string> address = web ? parse_absolute_url(web->url) : std::nullopt;
  // Keys typed after the address field's Return are for what the tab shows next: said before
  // the load begins, so that its first document counts.
  if (active && address) host.keys_for_shown_page(*window_label, *view_label);
  if (address) {
    auto built = build_tab_webview(app, *window_label, *view_label, *address);
    if (!built) return built.error();
    // A view that was there already has to be told to load; a new one was given the address when
    // it was built.
    if (*built == ViewBuild::Existing) {
      app.state<PageHost>().load_url(*view_label, *address);
    } else {
      const bool muted = state.windows.with([&](std::vector<BrowserWindow>& windows) {
        return tab_is_muted(windows, *window_label, tab_id);
      });
      // The mute setting belongs to the tab and outlives its views, so a newly built view has to
      // be given it.
      if (muted) host.set_view_muted(*view_label, true);
    }
    host.show_view(*view_label);
    host.focus_view(*view_label);
  } else {
    // With the view gone, history_step finds none and walks the tab's entries from here on.
    if (host.view_exists(*view_label)) host.close_view(*view_label);
    // The interface shows the page now: the keyboard goes with it rather than to nothing.
    if (active) {
      host.focus_interface(*window_label);
      host.keys_for_shown_page(*window_label, std::nullopt);
    }
  }
  // Comes last, so that the interface and the saved session get the tab with its new target and
  // its view in place.
  emit_tabs_changed(app, *window_label);
  save_session(app);
  return ok_status();
}

Status history_step(App& app, std::string_view tab_id, int step) {
  auto& state = app.state<BrowserState>();
  auto place = place_of(state, tab_id);
  if (!place) return place.error();
  TabViewHost& host = view_host(app);
  // The view's own history makes the step, and the tab's entry_index is not moved here.
  if (host.view_exists(place->view_label)) {
    host.step_history(place->view_label, step);
    return ok_status();
  }

  const std::optional<TabTarget> entry =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<TabTarget> {
        Tab* tab = find_tab(window_record(windows, place->window_label).tabs, tab_id);
        if (!tab) return std::nullopt;
        // Signed on purpose: index 0 with step -1 gives -1, which the check below refuses, where
        // an unsigned index would wrap around to a huge number.
        const auto index = static_cast<std::ptrdiff_t>(tab->entry_index) + step;
        if (index < 0 || index >= static_cast<std::ptrdiff_t>(tab->entries.size())) {
          return std::nullopt;
        }
        // Moved before the load, so that push_entry finds the target already at entry_index and
        // leaves the list alone. Otherwise a step back would drop everything that lay ahead.
        tab->entry_index = static_cast<std::size_t>(index);
        return tab->entries[tab->entry_index];
      });
  // Having nowhere to step to is no error: at either end of the list the call succeeds and changes
  // nothing.
  if (!entry) return ok_status();
  return load_target_into_tab(app, tab_id, *entry);
}

Status reload_tab(App& app, std::string_view tab_id) {
  auto& state = app.state<BrowserState>();
  auto place = place_of(state, tab_id);
  if (!place) return place.error();
  // The address is copied out and loaded only after this callback has ended, because
  // load_target_into_tab goes to state.windows itself.
  const std::optional<std::string> failed_address =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
        Tab* tab = find_tab(window_record(windows, place->window_label).tabs, tab_id);
        if (!tab) return std::nullopt;
        auto* failed = std::get_if<FailedTarget>(&tab->target);
        return failed ? std::optional<std::string>(failed->url) : std::nullopt;
      });
  if (failed_address) return navigate_tab_to(app, tab_id, *failed_address);
  if (view_host(app).view_exists(place->view_label)) {
    // The user asked for it: the tab loads from now on, though the page's answer may be slow
    // to come. The page-load handler reports the rest of the reload.
    set_tab_loading(app, place->view_label, true);
    app.state<PageHost>().reload(place->view_label);
    return ok_status();
  }
  // Neither a failed load nor a content view, so the page is the interface's own: sending it the
  // tabs again is the whole reload.
  emit_tabs_changed(app, place->window_label);
  return ok_status();
}

Status stop_tab(App& app, std::string_view tab_id) {
  auto& state = app.state<BrowserState>();
  auto place = place_of(state, tab_id);
  if (!place) return place.error();
  TabViewHost& host = view_host(app);
  // The script only reaches a page in a view; the flag below is cleared with or without one.
  if (host.view_exists(place->view_label)) host.run_page_script(place->view_label, "window.stop()");
  // Answers a window only when the flag really changed, so stopping an idle tab sends no event.
  // The search goes by view label through all windows, so a tab that changed windows since
  // place_of is still found and its present window is the one told.
  const std::optional<std::string> changed_window =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
        for (auto& window : windows) {
          Tab* tab = find_tab_by_label(window.tabs, place->view_label);
          if (!tab) continue;
          if (!tab->loading) return std::nullopt;
          tab->loading = false;
          return window.label;
        }
        return std::nullopt;
      });
  if (changed_window) emit_tabs_changed(app, *changed_window);
  return ok_status();
}

Status go_home(App& app, std::string_view tab_id) {
  const std::optional<std::string> homepage = app.state<store::Store>().homepage();
  // The view handed on points into homepage, which has to stay alive until the call returns.
  return navigate_tab_to(app, tab_id, homepage ? std::string_view(*homepage) : kNewTabAddress);
}

// ---- Commands -------------------------------------------------------------------------------

namespace {

CommandResult answer(const Status& status) {
  // These commands have no result to give, so success is answered as a JSON null.
  if (!status) return status.error();
  return Json(nullptr);
}

// Each of these is the user's own move in the tab (the interface asks for them only on the
// user's action): the tab is the user's from then on.
template <typename F>
CommandHandler on_used_tab(F operation) {
  // The handler runs long after registration, so it keeps its own copy of the operation.
  return [operation](const Call& call) -> CommandResult {
    auto tab_id = Args(call).text("tabId");
    if (!tab_id) return tab_id.error();
    // Noted before the operation and whatever its outcome; a call without a tabId has returned by
    // then and marks nothing.
    note_user_use(call.app.state<BrowserState>(), *tab_id);
    return answer(operation(call.app, *tab_id));
  };
}

template <typename F>
CommandHandler on_tab(F operation) {
  // Differs from on_used_tab in one point: reloading or stopping a tab does not mark it as the
  // user's.
  return [operation](const Call& call) -> CommandResult {
    auto tab_id = Args(call).text("tabId");
    if (!tab_id) return tab_id.error();
    return answer(operation(call.app, *tab_id));
  };
}

}  // namespace

void register_navigation_commands(CommandTable& table) {
  // Written out because it needs a second argument. Both are read before the tab is marked, so a
  // call that lacks one leaves the tab as it was.
  table.add("navigate_tab", RunMode::Task, [](const Call& call) -> CommandResult {
    Args args(call);
    auto tab_id = args.text("tabId");
    if (!tab_id) return tab_id.error();
    auto url = args.text("url");
    if (!url) return url.error();
    note_user_use(call.app.state<BrowserState>(), *tab_id);
    return answer(navigate_tab_to(call.app, *tab_id, *url));
  });
  // history_step also wants a direction, which the small lambdas fix: -1 for back, 1 for forward.
  table.add("go_back", RunMode::Task,
            on_used_tab([](App& app, std::string_view id) { return history_step(app, id, -1); }));
  table.add("go_forward", RunMode::Task,
            on_used_tab([](App& app, std::string_view id) { return history_step(app, id, 1); }));
  table.add("go_home", RunMode::Task, on_used_tab(go_home));
  table.add("reload_tab", RunMode::Task, on_tab(reload_tab));
  table.add("stop_tab", RunMode::Task, on_tab(stop_tab));
}

}  // namespace tov::browser
