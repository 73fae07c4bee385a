#pragma once

// Moving a tab out of its window: dragged onto another window's strip, sent to a named window
// or into a window of its own. A moved tab is closed in its source and opened again from its
// address in the target (a new id and web view; its title, pinned flag and muted state come
// along). A source is never left without a tab, and tabs move only between windows of one
// profile that are both private or both ordinary.
//
// The drag between windows is a protocol between two interfaces that cannot see each other: the
// source records which tab is leaving, any window may ask whether a drag is under way and may
// be accepted, and the window that gets the drop asks for the tab to be carried over.
//
// The two interfaces hear of the drag's end separately: the toolkit ends the drag in the source
// as the drop happens, so the source's `end_tab_drag` may come before the target's
// `drop_tab_into_window`. A drag that ended a moment ago therefore still serves one drop.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "browser/model/browser_state.h"
#include "core/app.h"
#include "core/command.h"

namespace tov::browser {

struct PendingTabDrag {
  std::string tab_id;
  std::string source_window;
  std::string title;  // empty when the tab is no longer in its source
  bool acceptable = false;
};
Json pending_drag_json(const PendingTabDrag& drag);

using DragClock = std::chrono::steady_clock;

// How long after its end a drag still serves a drop that was on its way: far longer than the
// two interfaces' messages take, far shorter than a user's next drop.
inline constexpr std::chrono::milliseconds kLateDropGrace{1500};

// Records the tab as leaving the window (nothing when the window has no such tab).
void begin_tab_drag(BrowserState& state, std::string_view window_label, std::string_view tab_id);
// Ends the window's drag; a drag under way is kept as ended at `now`.
void end_tab_drag(BrowserState& state, std::string_view window_label,
                  DragClock::time_point now = DragClock::now());
// The first window's drag under way, and whether `asking_window` may receive its tab.
std::optional<PendingTabDrag> find_pending_drag(BrowserState& state,
                                                std::string_view asking_window);
// The drag a drop in `asking_window` carries: the one under way, or else the latest drag that
// ended within the grace before `now`, which is taken so that it serves one drop only.
std::optional<PendingTabDrag> drag_for_drop(BrowserState& state, std::string_view asking_window,
                                            DragClock::time_point now = DragClock::now());

// Where a tab carried into a strip lands: `index`, but never past the end nor before the pinned
// tabs. `others` and `pinned` count the target's other tabs.
std::size_t transferred_position(std::uint64_t index, std::size_t others, std::size_t pinned);

// Carries the tab into the target window at `index` (its own window: a reorder).
Status transfer_tab(App& app, std::string_view tab_id, std::string_view target_window,
                    std::uint64_t index);
// Carries the tab into a new window like its own; answers the new window's label.
Result<std::string> move_tab_into_new_window(App& app, std::string_view tab_id);

// begin_tab_drag, end_tab_drag, pending_tab_drag, drop_tab_into_window, move_tab_to_window,
// move_tab_to_new_window.
void register_tab_transfer_commands(CommandTable& table);

}  // namespace tov::browser
