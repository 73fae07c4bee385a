/*
 * Checks where the app's data and config directories are placed, with the environment and the home
 * directory passed in, so that no case depends on the machine running it.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <map>

namespace tov {
namespace {

// One row of the table: `env` holds only the variables that are set, and an absent `home` means
// that none is known.
struct PathCase {
  const char* name;
  BaseDir base;
  std::map<std::string, std::string> env;
  std::optional<std::string> home;
  std::string expected;
};

// An absolute XDG path wins even without a home; a relative, empty or unset one falls back to the
// home directory. With neither, the result is a bare "." without the app's name.
TEST(AppDirs, FollowTheXdgRuleWithTheirOwnFallback) {
  const std::vector<PathCase> cases = {
      {"data from absolute XDG",
       BaseDir::Data,
       {{"XDG_DATA_HOME", "/x/data"}},
       "/home/u",
       "/x/data/app.test"},
      {"data relative XDG ignored",
       BaseDir::Data,
       {{"XDG_DATA_HOME", "rel/data"}},
       "/home/u",
       "/home/u/.local/share/app.test"},
      {"data empty XDG ignored",
       BaseDir::Data,
       {{"XDG_DATA_HOME", ""}},
       "/home/u",
       "/home/u/.local/share/app.test"},
      {"data unset XDG", BaseDir::Data, {}, "/home/u", "/home/u/.local/share/app.test"},
      {"data nothing known", BaseDir::Data, {}, std::nullopt, "."},
      {"data relative XDG and no home", BaseDir::Data, {{"XDG_DATA_HOME", "x"}}, std::nullopt, "."},
      {"data XDG without home",
       BaseDir::Data,
       {{"XDG_DATA_HOME", "/d"}},
       std::nullopt,
       "/d/app.test"},
      {"config from absolute XDG",
       BaseDir::Config,
       {{"XDG_CONFIG_HOME", "/c"}},
       "/home/u",
       "/c/app.test"},
      {"config ignores the data variable",
       BaseDir::Config,
       {{"XDG_DATA_HOME", "/d"}},
       "/home/u",
       "/home/u/.config/app.test"},
      {"config relative XDG ignored",
       BaseDir::Config,
       {{"XDG_CONFIG_HOME", "./c"}},
       "/home/u",
       "/home/u/.config/app.test"},
      {"config nothing known", BaseDir::Config, {}, std::nullopt, "."},
  };
  for (const auto& c : cases) {
    // An unset variable gives no value, while one set to nothing gives an empty string, so the two
    // cases stay distinct.
    EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(resolve_app_dir(c.base, "app.test", env, c.home), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tov
