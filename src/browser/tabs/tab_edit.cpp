/*
 * Edits tabs where they stand (pin, mute, group, duplicate, move) and offers each edit as a
 * command. An operation first finds the tab's window, then changes the record under the windows
 * lock, and afterwards sends the new list and saves the session. The lock is free between those
 * steps, so the tab is looked up afresh each time and may have gone. Pinning, muting and grouping
 * stay silent when nothing changed. The command functions only check arguments and turn the result
 * into JSON.
 */
#include "browser/tabs/tab_edit.h"

#include <algorithm>

#include "browser/model/tab_json.h"
#include "browser/common/page_scripts.h"
#include "browser/tabs/session_hooks.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"

namespace tov::browser {

namespace {

// These two stand in when a group request names no name or colour; they do not apply when the tab
// leaves its group.
constexpr std::string_view kDefaultGroupName = "Tab group";
constexpr std::string_view kDefaultGroupColor = "blue";

// Runs `f` on the tab in the window's record under the `windows` lock; `f` is not called when
// the tab has left the window. Answers what `f` answers, or `missing`.
template <typename R, typename F>
R with_tab(BrowserState& state, std::string_view window_label, std::string_view tab_id, R missing,
           F&& f) {
  // The lock is held while `f` runs, so `f` must not call anything that takes it again, such as
  // announce, and must answer with copies, not references into the tab.
  auto windows = state.windows.lock();
  Tab* tab = find_tab(window_record(*windows, window_label).tabs, tab_id);
  if (!tab) return missing;
  return f(*tab);
}

// Call it with no lock held: sending the list reads the windows again.
void announce(App& app, std::string_view window_label) {
  emit_tabs_changed(app, window_label);
  save_session(app);
}

}  // namespace

Status set_tab_pinned_core(App& app, std::string_view tab_id, bool pinned) {
  auto& state = app.state<BrowserState>();
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();
  // False stands both for a tab that already has the wanted state and for one that left the window
  // in between. Either way the call succeeds without an event or a save.
  const bool changed = with_tab(state, *window, tab_id, false, [&](Tab& tab) {
    if (tab.pinned == pinned) return false;
    tab.pinned = pinned;
    return true;
  });
  if (!changed) return ok_status();
  find_window_tabs(state, *window);
  announce(app, *window);
  return ok_status();
}

Result<bool> set_tab_muted_core(App& app, std::string_view tab_id, bool muted) {
  auto& state = app.state<BrowserState>();
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();
  // Only the label is taken here, so the host can be called without the lock.
  const auto label = with_tab(state, *window, tab_id, std::optional<std::string>(),
                              [](Tab& tab) { return std::optional<std::string>(tab.label); });
  if (!label) return make_error("unknown tab id");

  // A tab without a web view (an internal page) is skipped by the host.
  view_host(app).set_view_muted(*label, muted);

  // A second lookup, as the lock was released for the host call. The view is told of the state
  // even when the record already had it; the list is sent only when the record changes.
  const bool changed = with_tab(state, *window, tab_id, false, [&](Tab& tab) {
    if (tab.muted == muted) return false;
    tab.muted = muted;
    return true;
  });
  if (changed) announce(app, *window);
  return muted;
}

Status set_tab_group_core(App& app, std::string_view tab_id, const GroupRequest& request) {
  auto& state = app.state<BrowserState>();
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();
  const bool changed = with_tab(state, *window, tab_id, false, [&](Tab& tab) {
    std::optional<std::string> id, name, color;
    // With `remove` the three values stay empty, and writing them below takes the tab out of its
    // group.
    if (!request.remove) {
      // Without an id the tab starts a group named after itself: a tab with id tab-7 gets
      // group-tab-7. A name or colour left out becomes the default rather than keeping the tab's
      // present one, so a request with only a colour also resets the name.
      id = request.id.value_or("group-" + tab.id);
      name = request.name.value_or(std::string(kDefaultGroupName));
      color = request.color.value_or(std::string(kDefaultGroupColor));
    }
    // Compared before the moves below, which leave the new values unspecified.
    const bool differs = tab.group_id != id || tab.group_name != name || tab.group_color != color;
    tab.group_id = std::move(id);
    tab.group_name = std::move(name);
    tab.group_color = std::move(color);
    return differs;
  });
  if (changed) announce(app, *window);
  return ok_status();
}

Status toggle_tab_group_core(App& app, std::string_view tab_id) {
  auto& state = app.state<BrowserState>();
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();
  const bool toggled = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    std::vector<Tab>& tabs = window_record(windows, *window).tabs;
    Tab* tab = find_tab(tabs, tab_id);
    // A tab in no group is not an error: the call succeeds and nothing is sent.
    if (!tab || !tab->group_id) return false;
    const std::string group = *tab->group_id;
    // The chosen tab decides for the whole group. If it is open and another member is collapsed,
    // all members end up collapsed, so a mixed group becomes uniform.
    const bool collapsed = !tab->group_collapsed;
    for (Tab& member : tabs) {
      if (member.group_id == group) member.group_collapsed = collapsed;
    }
    return true;
  });
  if (toggled) announce(app, *window);
  return ok_status();
}

Result<Tab> duplicate_tab_core(App& app, std::string_view tab_id) {
  auto& state = app.state<BrowserState>();
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();

  // What the copy takes over, held by value because creating the new tab releases the lock and
  // changes the strip.
  struct Source {
    std::string url;
    bool pinned = false;
    bool muted = false;
    std::size_t position = 0;
  };
  const auto source = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    std::vector<Tab>& tabs = window_record(windows, *window).tabs;
    auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
    if (it == tabs.end()) return std::optional<Source>();
    return std::optional<Source>(
        Source{it->url, it->pinned, it->muted, static_cast<std::size_t>(it - tabs.begin())});
  });
  if (!source) return make_error("unknown tab id");

  // This appends the copy at the end of the strip, makes it active and announces it once. The
  // steps after it move it next to its source and announce again.
  auto created = create_tab_in_window(app, *window, source->url);
  if (!created) return created.error();

  const auto copy_label =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
        std::vector<Tab>& tabs = window_record(windows, *window).tabs;
        auto it = std::find_if(tabs.begin(), tabs.end(),
                               [&](const Tab& t) { return t.id == created->id; });
        if (it == tabs.end()) return std::nullopt;
        Tab copy = std::move(*it);
        tabs.erase(it);
        copy.pinned = source->pinned;
        copy.muted = source->muted;
        std::string label = copy.label;
        // With the source at place 2 of five tabs, the copy is made at 5, taken out, and put in at
        // 3. The limit matters when tabs were closed meanwhile and the old place lies beyond the
        // end.
        const std::size_t at = std::min(source->position + 1, tabs.size());
        tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
        return label;
      });

  // The record alone does not silence the page, so the view is told as well. `copy_label` is empty
  // when the copy was closed before it could be moved.
  if (source->muted && copy_label) view_host(app).set_view_muted(*copy_label, true);
  find_window_tabs(state, *window);
  announce(app, *window);
  return created;
}

// Moves the tab while keeping pinned tabs ahead of the others. It relies on the pinned ones
// already standing first, since a tab counts as pinned here when its place is below the pinned
// count.
bool reorder_tab_in_strip(std::vector<Tab>& tabs, std::string_view tab_id, std::uint64_t index) {
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
  if (it == tabs.end()) return false;
  const std::uint64_t from = static_cast<std::uint64_t>(it - tabs.begin());
  const std::uint64_t pinned = static_cast<std::uint64_t>(
      std::count_if(tabs.begin(), tabs.end(), [](const Tab& t) { return t.pinned; }));
  const std::uint64_t count = tabs.size();

  // The index counts the moved tab where it stands: moving right, one place of it is its own.
  std::uint64_t wanted = from < index ? index - 1 : index;
  // The tab was found, so `count` is at least 1 and the subtraction cannot wrap. An index far past
  // the end means the last place.
  wanted = std::min(wanted, count - 1);
  // Five tabs, two pinned: moving place 1 to index 4 wants 3 but is held at 1, the last pinned
  // place; moving place 4 to index 0 is held at 2, the first unpinned place; moving place 2 to
  // index 5 gives 4, the end. `pinned - 1` is reached only when at least one tab is pinned.
  const std::uint64_t to = from < pinned ? std::min(wanted, pinned - 1) : std::max(wanted, pinned);

  Tab moved = std::move(*it);
  tabs.erase(it);
  // `to` is a place in the strip without the moved tab, so the insertion must follow the erase.
  tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  return true;
}

Status move_tab_within_window(App& app, std::string_view tab_id, std::uint64_t index) {
  auto& state = app.state<BrowserState>();
  auto window = window_of_tab(state, tab_id);
  if (!window) return window.error();
  const bool moved = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    return reorder_tab_in_strip(window_record(windows, *window).tabs, tab_id, index);
  });
  // Reached only when the tab left the window after it was found. A move that ends where it began
  // still counts as moved and is announced.
  if (!moved) return make_error(unknown_tab_text(tab_id));
  find_window_tabs(state, *window);
  announce(app, *window);
  return ok_status();
}

// ---- Commands -------------------------------------------------------------------------------

namespace {

// Commands with nothing to report answer JSON null on success.
CommandResult null_or_error(const Status& status) {
  if (!status) return status.error();
  return Json(nullptr);
}

CommandResult set_pinned(const Call& call) {
  Args args(call);
  auto tab_id = args.text("tabId");
  if (!tab_id) return tab_id.error();
  auto pinned = args.flag("pinned");
  if (!pinned) return pinned.error();
  return null_or_error(set_tab_pinned_core(call.app, *tab_id, *pinned));
}

CommandResult set_muted(const Call& call) {
  Args args(call);
  auto tab_id = args.text("tabId");
  if (!tab_id) return tab_id.error();
  auto muted = args.flag("muted");
  if (!muted) return muted.error();
  auto answer = set_tab_muted_core(call.app, *tab_id, *muted);
  if (!answer) return answer.error();
  return Json(*answer);
}

CommandResult set_group(const Call& call) {
  Args args(call);
  auto tab_id = args.text("tabId");
  if (!tab_id) return tab_id.error();
  // Two layers: the outer result fails on a bad argument, while the inner optional is empty when
  // none was given. The inner one goes into the request, where set_tab_group_core fills in the
  // defaults.
  auto id = args.text_or_none("groupId");
  if (!id) return id.error();
  auto name = args.text_or_none("groupName");
  if (!name) return name.error();
  auto color = args.text_or_none("groupColor");
  if (!color) return color.error();
  auto remove = args.flag("remove");
  if (!remove) return remove.error();
  GroupRequest request{std::move(*id), std::move(*name), std::move(*color), *remove};
  return null_or_error(set_tab_group_core(call.app, *tab_id, request));
}

CommandResult toggle_group(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  return null_or_error(toggle_tab_group_core(call.app, *tab_id));
}

CommandResult duplicate(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  auto tab = duplicate_tab_core(call.app, *tab_id);
  if (!tab) return tab.error();
  return Json(tab_to_json(*tab));
}

CommandResult move(const Call& call) {
  Args args(call);
  auto tab_id = args.text("tabId");
  if (!tab_id) return tab_id.error();
  auto index = args.u64("index");
  if (!index) return index.error();
  return null_or_error(move_tab_within_window(call.app, *tab_id, *index));
}

}  // namespace

// The names are the ones callers use to reach these commands, so they must change together with
// the callers.
void register_tab_edit_commands(CommandTable& table) {
  table.add("set_tab_pinned", RunMode::Task, set_pinned);
  table.add("set_tab_muted", RunMode::Task, set_muted);
  table.add("set_tab_group", RunMode::Task, set_group);
  table.add("toggle_tab_group", RunMode::Task, toggle_group);
  table.add("duplicate_tab", RunMode::Task, duplicate);
  table.add("move_tab", RunMode::Task, move);
}

}  // namespace tov::browser
