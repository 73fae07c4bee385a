/*
 * Carries tabs between windows, either as a drag with a begin, a query and a drop, or as a direct
 * move to a named or new window. Drag records live on the windows inside `BrowserState`. A carry
 * takes the tab out of its source, makes sure the source still has an active tab, opens the
 * address again in the target, then copies title and flags onto the new tab. Once the tab has left
 * the source strip, a failing step has to go through `return_to_source` before its error is
 * answered.
 */
#include "browser/tabs/tab_transfer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "browser/common/page_scripts.h"
#include "browser/tabs/permission_hooks.h"
#include "browser/tabs/session_hooks.h"
#include "browser/tabs/tab_command_operations.h"
#include "browser/tabs/tab_edit.h"
#include "core/args.h"

namespace tov::browser {

namespace {

constexpr std::string_view kNewTabAddress = "tovrelin//newtab";

}  // namespace

Json pending_drag_json(const PendingTabDrag& drag) {
  Json json = Json::object();
  json["tabId"] = drag.tab_id;
  json["sourceWindow"] = drag.source_window;
  json["title"] = drag.title;
  json["acceptable"] = drag.acceptable;
  return json;
}

void begin_tab_drag(BrowserState& state, std::string_view window_label, std::string_view tab_id) {
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    BrowserWindow& window = window_record(windows, window_label);
    // A tab id that is not in this window's strip leaves an earlier drag record as it was.
    if (!find_tab(window.tabs, tab_id)) return;
    window.dragged_tab = std::string(tab_id);
    window.dragging = true;
    // A new drag drops this window's ended one, so a late drop cannot pick up the tab of the
    // previous drag.
    window.ended_drag.reset();
  });
}

void end_tab_drag(BrowserState& state, std::string_view window_label, DragClock::time_point now) {
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    BrowserWindow& window = window_record(windows, window_label);
    // Without a drag under way nothing is stored, so a second end neither erases the ended drag
    // nor renews its time.
    if (window.dragged_tab) window.ended_drag = EndedTabDrag{*window.dragged_tab, now};
    window.dragged_tab.reset();
    window.dragging = false;
  });
}

namespace {

// Leaves `acceptable` at false; `with_acceptance` decides it once the asking window is known. The
// title is looked up now, not when the drag began, so it stays empty if the tab has gone
// meanwhile.
PendingTabDrag drag_of(BrowserWindow& window, std::string tab_id) {
  PendingTabDrag found;
  found.tab_id = std::move(tab_id);
  found.source_window = window.label;
  if (const Tab* tab = find_tab(window.tabs, found.tab_id)) found.title = tab->title;
  return found;
}

// When several windows have a drag under way, the first in the order of the window list wins.
std::optional<PendingTabDrag> drag_under_way(std::vector<BrowserWindow>& windows) {
  for (auto& window : windows) {
    if (window.dragged_tab) return drag_of(window, *window.dragged_tab);
  }
  return std::nullopt;
}

std::optional<PendingTabDrag> with_acceptance(BrowserState& state,
                                              std::optional<PendingTabDrag> drag,
                                              std::string_view asking_window) {
  if (!drag) return drag;
  // A window may take back its own tab without asking the window manager. For other windows the
  // manager is asked here, after the callback on `state.windows` has returned, so the two `with`
  // calls are not nested.
  drag->acceptable = drag->source_window == asking_window ||
                     state.window_manager.with([&](WindowManager& manager) {
                       return same_profile_and_privacy(manager, drag->source_window, asking_window);
                     });
  return drag;
}

}  // namespace

std::optional<PendingTabDrag> find_pending_drag(BrowserState& state,
                                                std::string_view asking_window) {
  return with_acceptance(state, state.windows.with(drag_under_way), asking_window);
}

std::optional<PendingTabDrag> drag_for_drop(BrowserState& state, std::string_view asking_window,
                                            DragClock::time_point now) {
  auto drag = state.windows.with([&](std::vector<BrowserWindow>& windows) {
    // A drag under way goes before any ended one and is only read here, while an ended one is used
    // up below.
    if (auto live = drag_under_way(windows)) return live;
    BrowserWindow* latest = nullptr;
    for (auto& window : windows) {
      const auto& ended = window.ended_drag;
      // The grace is inclusive: with 1500 ms, a drag that ended 1200 ms or exactly 1500 ms ago
      // still counts, one that ended 1600 ms ago does not. An end later than `now` is skipped as
      // well.
      if (!ended || ended->at > now || now - ended->at > kLateDropGrace) continue;
      if (!latest || ended->at > latest->ended_drag->at) latest = &window;
    }
    if (!latest) return std::optional<PendingTabDrag>();
    // Taking the record out in the same callback that chose it is what limits it to one drop. It
    // is used up even if the asking window then turns out not to be acceptable.
    const EndedTabDrag ended = *std::exchange(latest->ended_drag, std::nullopt);
    return std::optional<PendingTabDrag>(drag_of(*latest, ended.tab_id));
  });
  return with_acceptance(state, std::move(drag), asking_window);
}

// With 4 other tabs of which 2 are pinned, index 0 gives 2, index 3 stays 3 and index 9 gives 4.
// As `pinned` never exceeds `others`, the result is always a valid insertion place. The comparison
// is done in 64 bits, so a huge index is cut down before it is narrowed.
std::size_t transferred_position(std::uint64_t index, std::size_t others, std::size_t pinned) {
  const std::uint64_t at = std::min<std::uint64_t>(index, others);
  return std::max(static_cast<std::size_t>(at), pinned);
}

namespace {

// A tab taken out of its source's strip, and what became of the source.
struct Departure {
  std::string source;
  Tab tab;
  std::size_t position = 0;
  // The new-tab page opened because the tab was the source's last one.
  std::optional<std::string> refill;
};

// Takes the tab out of the strip, closes its web view and drops its pending prompts.
std::optional<Departure> take_out(App& app, std::string_view source, std::string_view tab_id) {
  auto departure = app.state<BrowserState>().windows.with(
      [&](std::vector<BrowserWindow>& windows) -> std::optional<Departure> {
        std::vector<Tab>& tabs = window_record(windows, source).tabs;
        auto it =
            std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == tab_id; });
        if (it == tabs.end()) return std::nullopt;
        Departure out{std::string(source), std::move(*it),
                      static_cast<std::size_t>(it - tabs.begin()), std::nullopt};
        tabs.erase(it);
        return out;
      });
  // An empty result means the strip did not hold the tab and nothing was touched, so callers have
  // nothing to return.
  if (!departure) return departure;
  view_host(app).close_view(departure->tab.label);
  // The page goes with its view, and its waiting permission requests with it, denied.
  drop_page_permission_requests(app, departure->tab.label);
  return departure;
}

// The source keeps a tab and an active one: a new-tab page when it was emptied, its right-most
// tab when the moved tab was active.
Status refill_source(App& app, Departure& departure) {
  auto& state = app.state<BrowserState>();
  const auto rightmost =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
        const auto& tabs = window_record(windows, departure.source).tabs;
        if (tabs.empty()) return std::nullopt;
        return tabs.back().id;
      });
  if (!rightmost) {
    auto tab = create_tab_in_window(app, departure.source, kNewTabAddress);
    if (!tab) return tab.error();
    // Remembered so that a later failure can remove this page again when the original tab comes
    // back.
    departure.refill = tab->id;
    return ok_status();
  }
  // If the moved tab was not the active one, the source's active tab stays, and only the shorter
  // strip has to be announced and saved.
  if (departure.tab.active) return activate_tab_in_window(app, *rightmost);
  emit_tabs_changed(app, departure.source);
  save_session(app);
  return ok_status();
}

// A carry that failed after the tab left its source opens it there again, where it stood and
// as it was, so a failure never loses the tab. The refill page, if any, makes way for it.
void return_to_source(App& app, const Departure& departure) {
  auto& state = app.state<BrowserState>();
  // Read before the tab is opened again, because opening makes the new tab the active one and the
  // earlier choice would be lost.
  const std::optional<std::string> was_active =
      state.windows.with([&](std::vector<BrowserWindow>& windows) {
        return window_record(windows, departure.source).active_tab;
      });
  auto reopened = create_tab_in_window(app, departure.source, departure.tab.url);
  if (!reopened) return;
  const Tab& moved = departure.tab;
  state.windows.with([&](std::vector<BrowserWindow>& windows) {
    std::vector<Tab>& tabs = window_record(windows, departure.source).tabs;
    if (departure.refill) {
      // Goes before the search below: erasing from the vector would invalidate the iterator, and
      // the refill page must not count in the position.
      std::erase_if(tabs, [&](const Tab& t) { return t.id == *departure.refill; });
    }
    auto it =
        std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == reopened->id; });
    if (it == tabs.end()) return;
    // The reopened tab keeps its new id and label; only what the user sees or set is copied from
    // the old one. An empty old title leaves the title it was created with.
    Tab tab = std::move(*it);
    tabs.erase(it);
    if (!moved.title.empty()) tab.title = moved.title;
    tab.pinned = moved.pinned;
    tab.muted = moved.muted;
    tab.group_id = moved.group_id;
    tab.group_name = moved.group_name;
    tab.group_color = moved.group_color;
    tab.group_collapsed = moved.group_collapsed;
    // The strip may have become shorter since the tab left: position 3 with only 2 tabs remaining
    // becomes 2, the end.
    const std::size_t at = std::min(departure.position, tabs.size());
    tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
  });
  if (departure.refill) view_host(app).close_view(*departure.refill);
  if (moved.muted) view_host(app).set_view_muted(reopened->label, true);
  find_window_tabs(state, departure.source);
  // Gives the front back to the tab that was active, unless the moved tab itself was active or
  // that tab was the refill page just removed. If the activation fails, the strip is still
  // announced and saved below.
  if (!moved.active && was_active && *was_active != departure.refill) {
    if (activate_tab_in_window(app, *was_active)) return;
  }
  emit_tabs_changed(app, departure.source);
  save_session(app);
}

std::string refusal_text(std::string_view target, std::string_view source) {
  return "`" + std::string(target) + "` cannot receive a tab from `" + std::string(source) +
         "`: a different profile, or one of them is private";
}

}  // namespace

// The checks up to the profile test change nothing, so their errors can be answered directly. From
// `take_out` on the tab is out of its strip. The order is then fixed: refill the source, open in
// the target, put the new tab in its place with its flags, announce, save, focus.
Status transfer_tab(App& app, std::string_view tab_id, std::string_view target,
                    std::uint64_t index) {
  auto& state = app.state<BrowserState>();
  TabViewHost& host = view_host(app);
  auto source = window_of_tab(state, tab_id);
  if (!source) return source.error();
  // Within one window the web view is kept. The index then counts the moved tab as still in the
  // strip, whereas `transferred_position` counts only the target's other tabs.
  if (*source == target) return move_tab_within_window(app, tab_id, index);
  if (!host.window_exists(target)) {
    return make_error("no window labelled `" + std::string(target) + "`");
  }
  const bool allowed = state.window_manager.with(
      [&](WindowManager& manager) { return same_profile_and_privacy(manager, *source, target); });
  if (!allowed) return make_error(refusal_text(target, *source));

  auto departure = take_out(app, *source, tab_id);
  // The tab was found above in a separate access to the state, so it can have left its window
  // since.
  if (!departure) return make_error("unknown tab id");
  if (auto refilled = refill_source(app, *departure); !refilled) {
    return_to_source(app, *departure);
    return refilled;
  }

  auto arrived = create_tab_in_window(app, target, departure->tab.url);
  if (!arrived) {
    return_to_source(app, *departure);
    return arrived.error();
  }

  const Tab& moved = departure->tab;
  // Moves the new tab from where it was opened to the wanted place. Answers its view label only
  // when the view has to be muted, so that the host is called after the callback has ended. Unlike
  // `return_to_source`, this copies no group fields.
  const auto muted_label =
      state.windows.with([&](std::vector<BrowserWindow>& windows) -> std::optional<std::string> {
        std::vector<Tab>& tabs = window_record(windows, target).tabs;
        auto it = std::find_if(tabs.begin(), tabs.end(),
                               [&](const Tab& t) { return t.id == arrived->id; });
        if (it == tabs.end()) return std::nullopt;
        Tab tab = std::move(*it);
        tabs.erase(it);
        tab.pinned = moved.pinned;
        tab.muted = moved.muted;
        if (!moved.title.empty()) tab.title = moved.title;
        // Counted while the arrived tab is out of the vector, so it and `tabs.size()` both
        // describe the other tabs only, as `transferred_position` expects.
        const auto pinned = static_cast<std::size_t>(
            std::count_if(tabs.begin(), tabs.end(), [](const Tab& t) { return t.pinned; }));
        const std::size_t at = transferred_position(index, tabs.size(), pinned);
        std::optional<std::string> label;
        if (tab.muted) label = tab.label;
        tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
        return label;
      });
  if (muted_label) host.set_view_muted(*muted_label, true);
  find_window_tabs(state, target);
  emit_tabs_changed(app, target);
  save_session(app);
  host.focus_window(target);
  return ok_status();
}

// Follows the same path as `transfer_tab`, but hands title and flags over in a `StartTab` instead
// of editing the strip afterwards. The source is refilled before the new window opens, so each
// later failure also has a possible refill page to undo, which `return_to_source` does.
Result<std::string> move_tab_into_new_window(App& app, std::string_view tab_id) {
  auto& state = app.state<BrowserState>();
  auto source = window_of_tab(state, tab_id);
  if (!source) return source.error();
  auto departure = take_out(app, *source, tab_id);
  if (!departure) return make_error("unknown tab id");
  if (auto refilled = refill_source(app, *departure); !refilled) {
    return_to_source(app, *departure);
    return refilled.error();
  }

  // The mode for the new window is derived from the source window and the tab's old id. No answer
  // is reported as the window manager not being initialised.
  const auto request = state.window_manager.with(
      [&](WindowManager& manager) { return window_mode_of(manager, *source, departure->tab.id); });
  if (!request) {
    return_to_source(app, *departure);
    return make_error(WindowManagerError{WindowManagerError::Code::NotInitialised, {}}.message());
  }

  StartTab start;
  start.url = departure->tab.url;
  start.title = departure->tab.title;
  start.active = true;
  start.pinned = departure->tab.pinned;
  start.muted = departure->tab.muted;
  auto opened = open_browser_window(app, *request, {std::move(start)});
  if (!opened) {
    return_to_source(app, *departure);
    return opened.error();
  }
  return opened;
}

// ---- Commands -------------------------------------------------------------------------------

namespace {

// The drag commands take the window from the caller rather than from an argument, so an interface
// can only begin or end a drag of its own window.
Result<std::string> caller_window(const Call& call) {
  if (call.caller.window_label.empty()) return make_error("the calling web view has no window");
  return call.caller.window_label;
}

CommandResult begin_drag(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  begin_tab_drag(call.app.state<BrowserState>(), *window, *tab_id);
  return Json(nullptr);
}

CommandResult end_drag(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  end_tab_drag(call.app.state<BrowserState>(), *window);
  return Json(nullptr);
}

CommandResult pending_drag(const Call& call) {
  auto window = caller_window(call);
  if (!window) return window.error();
  auto drag = find_pending_drag(call.app.state<BrowserState>(), *window);
  // Null tells the interface that no drag is under way; a drag it may not receive is still
  // answered, with `acceptable` false.
  if (!drag) return Json(nullptr);
  return pending_drag_json(*drag);
}

CommandResult drop_into_window(const Call& call) {
  // Arguments and caller are checked before `drag_for_drop`, because that call uses up an ended
  // drag: a bad index leaves it available.
  auto index = Args(call).u64("index");
  if (!index) return index.error();
  auto window = caller_window(call);
  if (!window) return window.error();
  auto drag = drag_for_drop(call.app.state<BrowserState>(), *window);
  // False means there was nothing to carry: no drag, or one from this same window, whose
  // reordering is not done here. A drag from a window that does not match is an error instead.
  if (!drag || drag->source_window == *window) return Json(false);
  if (!drag->acceptable) {
    return make_error("a tab cannot move from `" + drag->source_window + "` into `" + *window +
                      "`: a different profile, or one of them is private");
  }
  if (auto moved = transfer_tab(call.app, drag->tab_id, *window, *index); !moved) {
    return moved.error();
  }
  return Json(true);
}

CommandResult move_to_window(const Call& call) {
  Args args(call);
  auto tab_id = args.text("tabId");
  if (!tab_id) return tab_id.error();
  auto target = args.text("window");
  if (!target) return target.error();
  auto index = args.u64("index");
  if (!index) return index.error();
  if (auto moved = transfer_tab(call.app, *tab_id, *target, *index); !moved) return moved.error();
  return Json(nullptr);
}

CommandResult move_to_new_window(const Call& call) {
  auto tab_id = Args(call).text("tabId");
  if (!tab_id) return tab_id.error();
  auto label = move_tab_into_new_window(call.app, *tab_id);
  if (!label) return label.error();
  return Json(*label);
}

}  // namespace

// The drag commands that only read or write records run at once. Those that carry a tab close and
// build web views, and run as tasks.
void register_tab_transfer_commands(CommandTable& table) {
  table.add("begin_tab_drag", RunMode::AtOnce, begin_drag);
  table.add("end_tab_drag", RunMode::AtOnce, end_drag);
  table.add("pending_tab_drag", RunMode::AtOnce, pending_drag);
  table.add("drop_tab_into_window", RunMode::Task, drop_into_window);
  table.add("move_tab_to_window", RunMode::Task, move_to_window);
  table.add("move_tab_to_new_window", RunMode::Task, move_to_new_window);
}

}  // namespace tov::browser
