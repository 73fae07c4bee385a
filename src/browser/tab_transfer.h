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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/command.h"
#include "base/result.h"
#include "browser/browser_state.h"

namespace tov::browser {

struct PendingTabDrag {
  std::string tab_id;
  std::string source_window;
  std::string title;  // empty when the tab is no longer in its source
  bool acceptable = false;
};
Json pending_drag_json(const PendingTabDrag& drag);

// Records the tab as leaving the window (nothing when the window has no such tab).
void begin_tab_drag(BrowserState& state, std::string_view window_label, std::string_view tab_id);
void end_tab_drag(BrowserState& state, std::string_view window_label);
// The first window's drag under way, and whether `asking_window` may receive its tab.
std::optional<PendingTabDrag> find_pending_drag(BrowserState& state,
                                                std::string_view asking_window);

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
