#pragma once

// Which windows' chrome opens a field for a shortcut, and closes tabs: the browser windows, as
// the live model knows them.

#include <optional>
#include <string_view>

#include "browser/keys/shortcut_keys.h"
#include "browser/model/browser_state.h"

namespace tov::browser {

// Where the keys typed after the shortcut `intent` in the window `window_label` belong; none
// when the window's chrome opens no field for it (a window that is no browser window, or a new
// tab in a popup window).
std::optional<FieldOpening> keys_after_shortcut(BrowserState& state, std::string_view window_label,
                                                std::string_view intent);

// Whether `window_label` is a browser window, whose tabs the close-tab shortcut closes: the keys
// typed after it are for the tab shown next.
bool closes_tabs(BrowserState& state, std::string_view window_label);

}  // namespace tov::browser
