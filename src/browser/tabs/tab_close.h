#pragma once

// Closing tabs (alone, all but one, to the right) and reopening the recently closed ones. A
// tab closed in an ordinary window is remembered in the profile's closed-tab list (the newest
// 25, kept in closed.json); a window is never left without a tab.

#include <optional>
#include <string_view>

#include "base/result.h"
#include "browser/model/browser_state.h"
#include "browser/tabs/tab_view_host.h"
#include "core/app.h"
#include "core/command.h"

namespace tov::browser {

// Takes the tab out of its window's strip, remembers it (ordinary windows), closes its web view
// and forgets its held page source; then opens a new-tab page when the window has no tab left,
// or activates the right-most tab when the closed one was active.
// Errors: "unknown tab id: <id>", "unknown tab id", or the failure of that new tab or
// activation (the close itself stands).
// A tab that only ever stood for a download (it never showed a page) is not remembered: reopened,
// it would only download the file again.
// `how`: whether the tab that comes to the front in its place is the user's own move (they
// closed the tab), or comes on its own (the page closed itself).
enum class RememberClosed { Yes, No };
Status close_tab_core(App& app, std::string_view tab_id,
                      RememberClosed remember = RememberClosed::Yes,
                      TabSwitch how = TabSwitch::OnItsOwn);
// The user's close of a tab: its page is asked first (tab_view_host.h). Closed at once when it
// may go; else closed once the person has said Leave (or the page did not answer in time), and
// kept when they say Cancel. Errors as close_tab_core's for a close made at once.
Status close_tab_asking(App& app, std::string_view tab_id);
// A page asks the person before its tab closes: its tab comes to the front of its window, so
// they see which page asks.
void bring_asking_tab_forward(App& app, std::string_view tab_id);
// Closes every other tab of the window, pinned ones too, then activates the kept tab. The first
// failure ends it; tabs closed before it stay closed. Each page is asked in its turn, as by
// close_tab_asking: the person's Cancel keeps that tab and the ones after it.
Status close_other_tabs_core(App& app, std::string_view keep_id);
// Closes the tabs behind the tab in its window's strip, left to right, each page asked in turn.
Status close_tabs_to_right_core(App& app, std::string_view tab_id);

// Where a reopened tab goes in a strip of `other_tabs` tabs: its old place, or the end.
std::size_t reopen_position(std::uint64_t index, std::size_t other_tabs);
// Reopens the newest closed tab in the window as its active tab, at its old place, with its
// favicon and pinned flag; none when the list is empty. closed.json is written either way.
Result<std::optional<Tab>> reopen_tab(App& app, std::string_view window_label);

// close_tab, close_other_tabs, close_tabs_to_right, reopen_tab and get_closed_tabs.
void register_tab_close_commands(CommandTable& table);

}  // namespace tov::browser
