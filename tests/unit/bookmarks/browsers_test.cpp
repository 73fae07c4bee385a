/*
 * Checks the search for bookmark files that other browsers keep under the user's configuration
 * folder. Each test lays out a temporary folder tree, runs find_other_browser_bookmarks on it and
 * compares the browser, profile, path and link count it reports. The last fixture covers how the
 * configuration folder itself is chosen from environment variables. Those belong to the whole
 * process, so the fixture saves them and puts them back around the test.
 */
#include "store/bookmark_browsers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "printers.h"
#include "temp_folder.h"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

// Builds a minimal Chromium bookmarks document with the given number of links. Different counts
// let the expected list show which file an entry was read from.
std::string chromium_file(int links) {
  std::string children;
  for (int i = 0; i < links; ++i) {
    if (i) children += ",";
    children += R"({"name":"n","url":"https://same.example/"})";  // one address, counted each time
  }
  return R"({"roots":{"bookmark_bar":{"name":"Bar","children":[)" + children + "]}}}";
}

TEST(OtherBrowsers, FindsProfilesOneAndTwoLevelsDownInOrder) {
  testing::TempFolder config;
  const auto& root = config.path();
  config.write("Google/Chrome/Profile 2/Bookmarks", chromium_file(1));
  config.write("Google/Chrome/Profile 10/Bookmarks", chromium_file(2));
  // Levels are counted from the browser's folder: Default is one down, Nested/Inner two. Files
  // directly in the browser folder or three levels down are not picked up, and the search does not
  // go below a folder that is already a profile.
  config.write("Google/Chrome/Default/Bookmarks", chromium_file(3));
  config.write("Google/Chrome/Nested/Inner/Bookmarks", chromium_file(1));
  config.write("Google/Chrome/Outer/Bookmarks", chromium_file(1));
  config.write("Google/Chrome/Outer/Hidden/Bookmarks", chromium_file(1));  // below a profile
  config.write("Google/Chrome/Bookmarks", chromium_file(1));               // browser folder
  config.write("Google/Chrome/a/b/c/Bookmarks", chromium_file(1));         // level 3
  config.write("Brave-Browser/Default/Bookmarks", chromium_file(1));       // not the layout
  // The only link here is a javascript: address, and the file does not appear in the expected list
  // although its place in the tree is right.
  config.write("BraveSoftware/Brave-Browser/Default/Bookmarks",
               R"J({"roots":{"other":{"children":[{"url":"javascript:void(0)"}]}}})J");
  // A file that cannot be parsed is left out and does not stop the search.
  config.write("Vivaldi/Default/Bookmarks", "not json");
  config.write("chromium/Default/Bookmarks", chromium_file(1));       // lower case: another name
  fs::create_directories(root / "Microsoft/Edge/Default/Bookmarks");  // a folder, not a file
  config.write("Opera Software/Opera GX Stable/.hidden/Bookmarks", chromium_file(1));

  // A browser folder and a Bookmarks file reached through symbolic links count.
  testing::TempFolder elsewhere;
  elsewhere.write("real/Bookmarks.data", chromium_file(4));
  fs::create_directories(elsewhere.path() / "browser/Default");
  // Both the file and, below, the browser folder are links. The expected path stays the one under
  // root, not the target of the links.
  fs::create_symlink(elsewhere.path() / "real/Bookmarks.data",
                     elsewhere.path() / "browser/Default/Bookmarks");
  fs::create_directory_symlink(elsewhere.path() / "browser", root / "Chromium");

  auto chrome = [&](const char* profile, const char* rel, std::uint64_t count) {
    return FoundBookmarksFile{"Google Chrome", profile,
                              (root / "Google/Chrome" / rel / "Bookmarks").string(), count};
  };
  // The profile is the name of the folder that holds the file, so Nested/Inner is shown as
  // "Inner". Order within a browser is by text, not by number: "Profile 10" comes before "Profile
  // 2" because '1' sorts before '2'.
  std::vector<FoundBookmarksFile> expected = {
      chrome("Default", "Default", 3),
      chrome("Inner", "Nested/Inner", 1),
      chrome("Outer", "Outer", 1),
      chrome("Profile 10", "Profile 10", 2),
      chrome("Profile 2", "Profile 2", 1),
      {"Chromium", "Default", (root / "Chromium/Default/Bookmarks").string(), 4},
      {"Opera GX", ".hidden", (root / "Opera Software/Opera GX Stable/.hidden/Bookmarks").string(),
       1},
  };
  EXPECT_EQ(find_other_browser_bookmarks(root), expected);
}

TEST(OtherBrowsers, NothingFoundIsAnEmptyList) {
  testing::TempFolder config;
  EXPECT_TRUE(find_other_browser_bookmarks(config.path()).empty());
  // A configuration folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(find_other_browser_bookmarks(config.path() / "missing").empty());
  EXPECT_EQ(found_bookmarks_json({}).dump(), "[]");
  EXPECT_EQ(found_bookmarks_json({{"Brave", "Default", "/p/Bookmarks", 2}}).dump(),
            R"([{"browser":"Brave","profile":"Default","path":"/p/Bookmarks","count":2}])");
}

TEST(OtherBrowsers, ProfileWithInvalidBytesIsShownWithReplacements) {
  testing::TempFolder config;
  // The byte FF never occurs in UTF-8, but a Linux file name may hold it.
  config.write(fs::path("Vivaldi") / "Pro\xFF" / "Bookmarks", chromium_file(1));
  auto found = find_other_browser_bookmarks(config.path());
  ASSERT_EQ(found.size(), 1u);
  // EF BF BD is U+FFFD, the replacement character. Both the profile and the path are converted, so
  // they can be put into JSON, which has to be valid UTF-8.
  EXPECT_EQ(found[0].profile, "Pro\xEF\xBF\xBD");
  EXPECT_TRUE(found[0].path.ends_with("/Vivaldi/Pro\xEF\xBF\xBD/Bookmarks"));
}

// Saves XDG_CONFIG_HOME and HOME before the test and restores them afterwards, so that later tests
// in the same process see the real environment.
class ConfigEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* v = ::getenv(name);
      // The value is copied because later setenv calls may invalidate the pointer from getenv. An
      // unset variable is kept as nullopt, apart from one set to an empty text, so that TearDown
      // can unset it again.
      m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(ConfigEnvironment, ConfigFolderRule) {
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(user_config_folder(), fs::path("/xdg"));
  // A value that is empty or not an absolute path is passed over, and the folder falls back to
  // .config under HOME.
  for (const char* ignored : {"", "relative/cfg"}) {
    ::setenv("XDG_CONFIG_HOME", ignored, 1);
    EXPECT_EQ(user_config_folder(), fs::path("/home/u/.config")) << ignored;
  }
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(user_config_folder(), fs::path("/home/u/.config"));
  ::unsetenv("HOME");
  // With both variables unset there is no configuration folder at all, and the search without an
  // argument then answers an empty list.
  EXPECT_EQ(user_config_folder(), std::nullopt);
  EXPECT_TRUE(find_other_browser_bookmarks().empty());
}

}  // namespace
}  // namespace tov::store
