#pragma once

// The bookmark commands: reading and editing bookmarks and folders, importing bookmark files
// (by path, through the file dialog, or one found of another browser) and exporting them.

#include <string>
#include <string_view>

#include "core/command.h"

namespace tov::store {

inline constexpr std::string_view kBookmarksChangedEvent = "bookmarks-changed";
inline constexpr std::string_view kDialogClosedText = "the file dialog closed without an answer";
inline constexpr std::string_view kNotFoundAmongBrowsersText =
    "that bookmarks file was not among the ones found";

void register_bookmark_commands(CommandTable& table);

}  // namespace tov::store
