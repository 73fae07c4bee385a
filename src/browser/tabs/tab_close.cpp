/*
 * Closes tabs singly or in groups and reopens the newest closed one. The user's closes first ask
 * the page through `ask_to_leave`: either the close goes on at once, or a callback resumes it in a
 * task. Both ways end in `close_tab_core`, which takes the tab out of the strip, records it,
 * cleans up after its view and settles which tab is active. Group closes share a `CloseInTurn`,
 * and `reopen_tab` puts a stored record back near its old position.
 */
#include "browser/tabs/tab_close.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "browser/model/tab_json.h"
#include "browser/tabs/permission_hooks.h"
#include "browser/tabs/session_hooks.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"
#include "store/store.h"

namespace tov::browser {

namespace {

constexpr std::string_view kNewTabAddress = "tovrelin//newtab";

struct RemovedTab {
  Tab tab;
  std::size_t position = 0;
};

std::optional<RemovedTab> take_out_of_strip(BrowserState& state, std::string_view window_label,
                                            std::string_view tab_id) {
  // One lock covers the search and the removal, so the position is the one the tab had when it
  // left.
  auto windows = state.windows.lock();
  std::vector<Tab>& tabs = window_record(*windows, window_label).tabs;
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
  if (it == tabs.end()) return std::nullopt;
  RemovedTab removed{std::move(*it), static_cast<std::size_t>(it - tabs.begin())};
  tabs.erase(it);
  return removed;
}

void remember_closed(App& app, const RemovedTab& removed) {
  store::ClosedTab closed;
  closed.url = removed.tab.url;
  closed.title = removed.tab.title;
  closed.index = removed.position;
  closed.closed_at = now_ms();
  closed.favicon = removed.tab.favicon;
  closed.pinned = removed.tab.pinned;
  app.state<store::Store>().record_closed_tab(std::move(closed));
}

std::vector<std::string> tab_ids(BrowserState& state, std::string_view window_label) {
  std::vector<std::string> ids;
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    for (const auto& tab : window_record(windows, window_label).tabs) ids.push_back(tab.id);
  });
  return ids;
}

// Tabs the user closes together, each page asked in its turn: a page that asks the person is
// answered before the next is asked; their Cancel keeps it and the tabs after it.
struct CloseInTurn {
  App* app = nullptr;
  std::vector<std::string> ids;
  std::size_t next = 0;
  std::function<Status()> then;  // once every tab has gone
};

// The first failure of a close made at once ends it; after a page that asked, failures are
// dropped (the command has answered by then).
Status close_in_turn(const std::shared_ptr<CloseInTurn>& run) {
  while (run->next < run->ids.size()) {
    // Advanced before asking, so a resumed run starts at the following tab: with A, B and C,
    // `next` is already 1 while A's page is being asked.
    const std::string id = run->ids[run->next++];
    // The callback shares ownership of the run, which outlives this call while a page waits for
    // its answer. If the callback never comes, the run ends here and `then` is not called.
    const auto asked = view_host(*run->app).ask_to_leave(id, [run, id] {
      run->app->spawn_task([run, id] {
        (void)close_tab_core(*run->app, id, RememberClosed::Yes, TabSwitch::UserMove);
        (void)close_in_turn(run);
      });
    });
    // The callback carries on from here; looping further would ask the next page too early.
    if (asked == PageLeave::Later) return ok_status();
    if (auto closed = close_tab_core(*run->app, id, RememberClosed::Yes, TabSwitch::UserMove);
        !closed) {
      return closed;
    }
  }
  return run->then ? run->then() : ok_status();
}

Status close_each(App& app, std::vector<std::string> ids, std::function<Status()> then = {}) {
  auto run = std::make_shared<CloseInTurn>();
  run->app = &app;
  run->ids = std::move(ids);
  run->then = std::move(then);
  return close_in_turn(run);
}

}  // namespace

Status close_tab_core(App& app, std::string_view tab_id, RememberClosed remember,
                      TabSwitch how) {
  auto& state = app.state<BrowserState>();
  auto window_label = window_of_tab(state, tab_id);
  if (!window_label) return window_label.error();

  auto removed = take_out_of_strip(state, *window_label, tab_id);
  if (!removed) return make_error("unknown tab id");
  // Some windows keep no records, and their tabs cannot be reopened.
  if (remember == RememberClosed::Yes && window_keeps_records(state, *window_label)) {
    remember_closed(app, *removed);
  }

  // The tab can no longer be found in the strip, so the cleanup works from the label and id in
  // `removed`.
  view_host(app).close_view(removed->tab.label);
  drop_page_permission_requests(app, removed->tab.id);
  state.page_sources.with([&](auto& sources) { sources.erase(removed->tab.id); });

  // The id is copied out, since the strip may change once the lock is released.
  const std::optional<std::string> rightmost =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
        const auto& tabs = window_record(windows, *window_label).tabs;
        if (tabs.empty()) return std::nullopt;
        return tabs.back().id;
      });
  // The strip is empty, so a new tab fills it; if that fails, the error is returned although the
  // old tab is already gone.
  if (!rightmost) {
    auto tab = create_tab_in_window(app, *window_label, kNewTabAddress);
    if (!tab) return tab.error();
    return ok_status();
  }
  // The rightmost remaining tab takes over, not the neighbour: closing an active A in A, B, C
  // activates C. Closing a background tab leaves the active one as it is.
  if (removed->tab.active) return activate_tab_in_window(app, *rightmost, how);
  emit_tabs_changed(app, *window_label);
  save_session(app);
  return ok_status();
}

Status close_tab_asking(App& app, std::string_view tab_id) {
  const auto asked = view_host(app).ask_to_leave(tab_id, [&app, id = std::string(tab_id)] {
    app.spawn_task(
        [&app, id] { (void)close_tab_core(app, id, RememberClosed::Yes, TabSwitch::UserMove); });
  });
  // Success here means only that the page is being asked; the tab may still stay open.
  if (asked == PageLeave::Later) return ok_status();
  return close_tab_core(app, tab_id, RememberClosed::Yes, TabSwitch::UserMove);
}

void bring_asking_tab_forward(App& app, std::string_view tab_id) {
  const bool shown = app.state<BrowserState>().windows.with([&](std::vector<BrowserWindow>& windows) {
    for (const auto& window : windows) {
      for (const auto& tab : window.tabs) {
        if (tab.id == tab_id) return tab.active;
      }
    }
    // A tab found in no window counts as shown, so nothing is activated for it.
    return true;
  });
  if (!shown) (void)activate_tab_in_window(app, tab_id);
}

Status close_other_tabs_core(App& app, std::string_view keep_id) {
  auto& state = app.state<BrowserState>();
  auto window_label = window_of_tab(state, keep_id);
  if (!window_label) return window_label.error();
  // A snapshot: tabs opened while a page is being asked are not in it and stay open.
  std::vector<std::string> others = tab_ids(state, *window_label);
  std::erase(others, std::string(keep_id));
  return close_each(app, std::move(others),
                    [&app, keep = std::string(keep_id)] {
                      // Closing the active tab on the way activates the rightmost one, so the kept
                      // tab is activated at the end.
                      return activate_tab_in_window(app, keep, TabSwitch::UserMove);
                    });
}

Status close_tabs_to_right_core(App& app, std::string_view tab_id) {
  auto& state = app.state<BrowserState>();
  auto window_label = window_of_tab(state, tab_id);
  if (!window_label) return window_label.error();
  std::vector<std::string> ids = tab_ids(state, *window_label);
  auto it = std::find(ids.begin(), ids.end(), tab_id);
  std::vector<std::string> behind;
  // For B in A, B, C, D this gives C and D; for the last tab it gives nothing, and the command
  // succeeds without closing any.
  if (it != ids.end()) behind.assign(it + 1, ids.end());
  return close_each(app, behind);
}

std::size_t reopen_position(std::uint64_t index, std::size_t other_tabs) {
  // With 4 other tabs, index 2 stays 2 and index 9 becomes 4, the end. Comparing before the cast
  // keeps a huge index from being cut short.
  return index < other_tabs ? static_cast<std::size_t>(index) : other_tabs;
}

Result<std::optional<Tab>> reopen_tab(App& app, std::string_view window_label) {
  auto& store = app.state<store::Store>();
  std::optional<store::ClosedTab> record = store.take_newest_closed_tab();
  if (!record) {
    // Written also when there was nothing to take.
    store.save_closed_tabs();
    return std::optional<Tab>();
  }

  auto created = create_tab_in_window(app, window_label, record->url);
  if (!created) {
    // Nothing was reopened: the record goes back, so the tab can still be reopened later.
    store.record_closed_tab(std::move(*record));
    return created.error();
  }
  Tab tab = std::move(*created);
  // The returned copy gets the same values as the strip's record below, as it is what the command
  // answers with.
  tab.favicon = record->favicon;
  tab.pinned = record->pinned;

  auto& state = app.state<BrowserState>();
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    std::vector<Tab>& tabs = window_record(windows, window_label).tabs;
    auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == tab.id; });
    // The lock was not held since the creation, so the tab may have been closed or moved away.
    if (it == tabs.end()) return;
    Tab moved = std::move(*it);
    tabs.erase(it);
    moved.favicon = record->favicon;
    moved.pinned = record->pinned;
    // Worked out after the erase, so `tabs.size()` counts only the other tabs and the result is a
    // valid insertion point.
    const std::size_t at = reopen_position(record->index, tabs.size());
    tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  });
  find_window_tabs(state, window_label);
  emit_tabs_changed(app, window_label);
  save_session(app);
  return std::optional<Tab>(std::move(tab));
}

// ---- Commands -------------------------------------------------------------------------------

namespace {

CommandResult with_tab_id(const Call& call, Status (*operation)(App&, std::string_view)) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  // The answer on success is null, also when a page is still being asked.
  if (auto done = operation(call.app, *tab_id); !done) return done.error();
  return Json(nullptr);
}

CommandResult reopen_command(const Call& call) {
  if (call.caller.window_label.empty()) return make_error("the calling web view has no window");
  auto tab = reopen_tab(call.app, call.caller.window_label);
  if (!tab) return tab.error();
  // Nothing to reopen is answered with null and is not an error.
  if (!*tab) return Json(nullptr);
  return Json(tab_to_json(**tab));
}

}  // namespace

void register_tab_close_commands(CommandTable& table) {
  table.add("close_tab", RunMode::Task, [](const Call& call) {
    // The asking variant, so a page gets its say before its tab is closed.
    return with_tab_id(call, close_tab_asking);
  });
  table.add("close_other_tabs", RunMode::Task,
            [](const Call& call) { return with_tab_id(call, close_other_tabs_core); });
  table.add("close_tabs_to_right", RunMode::Task,
            [](const Call& call) { return with_tab_id(call, close_tabs_to_right_core); });
  table.add("reopen_tab", RunMode::Task, reopen_command);
  table.add("get_closed_tabs", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    return Json(store::closed_tabs_json(call.app.state<store::Store>().closed_tabs()));
  });
}

}  // namespace tov::browser
