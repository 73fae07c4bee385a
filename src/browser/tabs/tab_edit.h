#pragma once

// Changing one tab in its window's strip: pinned, muted, its group (name, colour, collapsed),
// a copy right behind it, and its place. Each change emits `tabs-changed` and saves the session
// only when something really changed; every operation that can break the pinned-first order
// ends by restoring it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/model/browser_state.h"
#include "core/app.h"
#include "core/command.h"

namespace tov::browser {

// A tab that left its window after the look-up changes nothing and is no error.
Status set_tab_pinned_core(App& app, std::string_view tab_id, bool pinned);
// Runs the mute script in the tab's page (also when the flag is already so) and stores the
// flag; answers the requested value. Errors: "unknown tab id: <id>", "unknown tab id".
Result<bool> set_tab_muted_core(App& app, std::string_view tab_id, bool muted);

struct GroupRequest {
  std::optional<std::string> id;     // none: "group-" and the tab's own id
  std::optional<std::string> name;   // none: "Tab group"
  std::optional<std::string> color;  // none: "blue"
  bool remove = false;               // clears id, name and colour; the others are ignored
};
Status set_tab_group_core(App& app, std::string_view tab_id, const GroupRequest& request);
// Sets the whole group of the window (this tab's group id) to the negation of this tab's
// collapsed flag; a tab without a group changes nothing.
Status toggle_tab_group_core(App& app, std::string_view tab_id);
// Opens the tab's address again as a new active tab right behind it, with its pinned and muted
// flags; answers the new tab as it was created.
Result<Tab> duplicate_tab_core(App& app, std::string_view tab_id);

// Moves the tab within its strip, keeping it inside the pinned or the unpinned block. `index`
// is a place between tabs counted with the moved tab still in the strip. False when the strip
// has no such tab.
bool reorder_tab_in_strip(std::vector<Tab>& tabs, std::string_view tab_id, std::uint64_t index);
// reorder_tab_in_strip in the tab's own window. Error: "unknown tab id: <id>".
Status move_tab_within_window(App& app, std::string_view tab_id, std::uint64_t index);

// set_tab_pinned, set_tab_muted, set_tab_group, toggle_tab_group, duplicate_tab, move_tab.
void register_tab_edit_commands(CommandTable& table);

}  // namespace tov::browser
