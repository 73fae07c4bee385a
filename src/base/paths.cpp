/*
 * Works out the data and configuration folder paths from the environment, the home folder and an
 * application identifier. The short overloads fill in the configured identifier and end, like the
 * others, in resolve_app_dir, which gets its environment and home as arguments. Nothing here
 * creates a folder.
 */
#include "base/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/build_config.h"

namespace tov {

namespace {

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool is_absolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

}  // namespace

std::string resolve_app_dir(BaseDir base, std::string_view app_id, const EnvLookup& env,
                            const std::optional<std::string>& home) {
  const char* variable = base == BaseDir::Data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME";
  const char* fallback = base == BaseDir::Data ? ".local/share" : ".config";
  std::filesystem::path root;
  // A relative value is treated as unset: with `data` in the variable the home folder decides.
  if (auto xdg = env(variable); xdg && is_absolute(*xdg)) {
    root = *xdg;
  } else if (home && !home->empty()) {
    root = std::filesystem::path(*home) / fallback;
  } else {
    return ".";
  }
  return (root / std::string(app_id)).string();
}

std::optional<std::string> home_dir() {
  if (auto home = process_env("HOME"); home && !home->empty()) return home;
  // sysconf gives -1 when the system names no size, hence the fixed one.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry yields 0 with `found` still null, so both are checked. pw_dir points
  // into `buffer`, so it is copied before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

std::string app_data_dir() {
  return app_data_dir(config::app_id());
}

std::string app_data_dir(std::string_view app_id) {
  return resolve_app_dir(BaseDir::Data, app_id, process_env, home_dir());
}

std::string app_config_dir() {
  return app_config_dir(config::app_id());
}

std::string app_config_dir(std::string_view app_id) {
  return resolve_app_dir(BaseDir::Config, app_id, process_env, home_dir());
}

}  // namespace tov
