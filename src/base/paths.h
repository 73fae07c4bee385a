#pragma once

// Where the browser keeps its files. The rule is fixed (not GLib's fallbacks): the XDG base
// directory when it is an absolute path, else the folder under the user's home, joined with
// the application identifier; "." alone when neither is known.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tov {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

enum class BaseDir { Data, Config };

// The rule itself, with the environment and the home folder given: for tests.
// `home` is the user's home folder when known.
std::string resolve_app_dir(BaseDir base, std::string_view app_id, const EnvLookup& env,
                            const std::optional<std::string>& home);

// The user's home folder: $HOME when set and non-empty, else the password database.
std::optional<std::string> home_dir();

// The application data directory ($XDG_DATA_HOME or ~/.local/share, joined with the app id).
std::string app_data_dir();
std::string app_data_dir(std::string_view app_id);
// The application configuration directory ($XDG_CONFIG_HOME or ~/.config, joined likewise).
std::string app_config_dir();
std::string app_config_dir(std::string_view app_id);

}  // namespace tov
