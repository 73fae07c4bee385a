#pragma once

// The profile store's commands: settings, history, download records and what's new.
// (The bookmark commands register themselves through bookmark_commands.h.)

#include <string_view>

#include "core/command.h"

namespace tov::store {

// The answer of `pick_download_dir` when its folder picker ended without answering.
inline constexpr std::string_view kFolderPickerClosedText =
    "the folder picker closed without an answer";

// The answer of `recent_pages` to a private window: its pages never show the profile's history.
inline constexpr std::string_view kRecentPagesPrivateRefusal =
    "recent pages are not shown in private windows";

// Every command below.
void register_store_commands(CommandTable& table);

void register_settings_commands(CommandTable& table);
void register_history_commands(CommandTable& table);
void register_download_record_commands(CommandTable& table);
void register_whats_new_commands(CommandTable& table);

// The answer form of a record built in its stored key order.
Json to_answer(const OrderedJson& value);

}  // namespace tov::store
