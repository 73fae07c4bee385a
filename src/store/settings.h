#pragma once

// The settings record of settings.json: its enumerations, the nested update policy, the strict
// reader and the indented writer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/version.h"

namespace tov::store {

enum class SearchEngine { Google, DuckDuckGo, Bing, Brave };
enum class StartupBehaviour { Restore, NewTab };
enum class ChromeBehaviour { Always, AutoHide };
enum class UpdateChannel { Stable, Preview, Experimental };

// The fixed, case-sensitive texts of the enumerations (also the names commands use).
std::string_view search_engine_name(SearchEngine engine);
std::string_view startup_name(StartupBehaviour startup);
std::string_view chrome_behaviour_name(ChromeBehaviour behaviour);
std::string_view update_channel_name(UpdateChannel channel);
std::optional<SearchEngine> search_engine_from_name(std::string_view name);
std::optional<StartupBehaviour> startup_from_name(std::string_view name);
std::optional<ChromeBehaviour> chrome_behaviour_from_name(std::string_view name);
std::optional<UpdateChannel> update_channel_from_name(std::string_view name);

// The updater's policy and state, the `update` member of the settings.
struct UpdatePolicy {
  bool auto_check = true;
  UpdateChannel channel = UpdateChannel::Stable;
  std::optional<std::uint64_t> last_checked;  // ms since the epoch
  std::optional<Version> skipped_version;
  std::optional<Version> installed_version;
  std::optional<std::string> installed_sha256;  // lowercase hex
  std::optional<std::string> device_id;

  bool operator==(const UpdatePolicy&) const = default;
};

struct SettingsFile {
  bool bui_complete = false;  // first-run setup done
  std::optional<std::string> download_dir;
  SearchEngine search_engine = SearchEngine::Google;
  StartupBehaviour startup = StartupBehaviour::Restore;
  ChromeBehaviour chrome_behaviour = ChromeBehaviour::Always;
  std::optional<std::string> homepage;
  double default_zoom = 1.0;
  bool new_tab_recents = true;
  bool show_bookmarks_bar = false;
  bool memory_saver = false;
  bool energy_saver = false;
  bool autofill = true;
  bool password_save_offers = true;
  std::optional<std::string> whats_new_seen;
  UpdatePolicy update;

  bool operator==(const SettingsFile&) const = default;
};

inline constexpr std::string_view kSettingsFileName = "settings.json";

// Strict typed reading of the whole text: unknown members skipped, absent members at their
// defaults, null only for the optional members, a repeated member or any bad value refuses the
// whole file.
Result<SettingsFile> read_settings_file(std::string_view text);

// Whether the text is a JSON object with a member `bui_complete`, whatever its value and
// whatever else is wrong with the object's members.
bool has_bui_complete_member(std::string_view text);

// The file text: indented by two spaces, members in record order, no final newline.
std::string write_settings_file(const SettingsFile& settings);

}  // namespace tov::store
