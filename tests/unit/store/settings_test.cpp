/*
 * Pins down the text form of the settings file and how strictly it is read back. Defaults are
 * compared byte for byte, then a file with every member changed makes a round trip through
 * write_settings_file and read_settings_file. A table lists which texts are accepted, and the
 * remaining tests look at values that change form between reading and writing. The last one covers
 * has_bui_complete_member, which answers even for text that the reader rejects.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

namespace tov::store {
namespace {

// Compared as exact bytes, so member order, the two-space indent, the "1.0" form of the zoom and
// the lack of a final newline all count. A new member or a changed default has to be entered here
// as well.
constexpr const char* kDefaultSettingsText = R"({
  "bui_complete": false,
  "download_dir": null,
  "search_engine": "google",
  "startup": "restore",
  "chrome_behaviour": "always",
  "homepage": null,
  "default_zoom": 1.0,
  "new_tab_recents": true,
  "show_bookmarks_bar": false,
  "memory_saver": false,
  "energy_saver": false,
  "autofill": true,
  "password_save_offers": true,
  "whats_new_seen": null,
  "update": {
    "auto_check": true,
    "channel": "stable",
    "last_checked": null,
    "skipped_version": null,
    "installed_version": null,
    "installed_sha256": null,
    "device_id": null
  }
})";

TEST(SettingsFile, DefaultsGoldenBytes) {
  EXPECT_EQ(write_settings_file(SettingsFile{}), kDefaultSettingsText);
}

// Each member gets a value other than its default. One that the writer or the reader dropped would
// come back as the default and fail the final comparison.
TEST(SettingsFile, EveryValueWrittenAndReadBack) {
  SettingsFile s;
  s.bui_complete = true;
  s.download_dir = "/home/u/Down loads";
  s.search_engine = SearchEngine::DuckDuckGo;
  s.startup = StartupBehaviour::NewTab;
  s.chrome_behaviour = ChromeBehaviour::AutoHide;
  s.homepage = "https://example.org/\"q\"\n\x01\xC3\xA9";
  // 1.25 has an exact binary form, so both the text and the value read back can be compared for
  // equality.
  s.default_zoom = 1.25;
  s.new_tab_recents = false;
  s.show_bookmarks_bar = true;
  s.memory_saver = true;
  s.energy_saver = true;
  s.autofill = false;
  s.password_save_offers = false;
  s.whats_new_seen = "1.0.0-preview.12";
  s.update.auto_check = false;
  s.update.channel = UpdateChannel::Experimental;
  s.update.last_checked = 18446744073709551615ull;
  s.update.skipped_version = Version{1, 2, 3, std::nullopt};
  s.update.installed_version = Version{1, 0, 0, "preview.12"};
  s.update.installed_sha256 = "ab";
  s.update.device_id = "dev";
  std::string text = write_settings_file(s);
  EXPECT_NE(text.find(R"("homepage": "https://example.org/\"q\"\n\u0001é",)"), std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("default_zoom": 1.25,)"), std::string::npos);
  EXPECT_NE(text.find(R"("installed_version": "1.0.0-preview.12",)"), std::string::npos);
  auto back = read_settings_file(text);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, s);
}

struct ReadCase {
  const char* name;
  const char* text;
  bool accepted;
};
// Has to be in the same namespace as ReadCase for GoogleTest to find it and print the row's name
// on failure.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, Table) {
  auto result = read_settings_file(GetParam().text);
  EXPECT_EQ(result.ok(), GetParam().accepted) << (result.ok() ? "" : result.message());
}

// Absent members take their defaults, so "{}" is a valid file, but null passes only where a value
// is optional: homepage may be null, autofill, search_engine and update may not. One bad member
// rejects the whole text, as "zoom_text" shows with its good bui_complete. Repeated members fail
// at the top level and inside update, even with equal values.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRead,
    ::testing::Values(
        ReadCase{"only_flag", R"({"bui_complete":true})", true},
        ReadCase{"empty_object", "{}", true},
        ReadCase{"unknown_member", R"({"later_feature":{"x":[1]},"autofill":false})", true},
        ReadCase{"null_homepage", R"({"homepage":null})", true},
        ReadCase{"empty_update", R"({"update":{}})", true},
        ReadCase{"zoom_integer", R"({"default_zoom":2})", true},
        ReadCase{"version_with_v", R"({"update":{"skipped_version":"v1.2.3"}})", true},
        ReadCase{"trailing_space", "{} \n\t", true},
        ReadCase{"engine_case", R"({"search_engine":"Google"})", false},
        ReadCase{"null_autofill", R"({"autofill":null})", false},
        ReadCase{"null_update", R"({"update":null})", false},
        ReadCase{"null_engine", R"({"search_engine":null})", false},
        ReadCase{"zoom_text", R"({"bui_complete":true,"default_zoom":"2"})", false},
        ReadCase{"negative_last_checked", R"({"update":{"last_checked":-1}})", false},
        ReadCase{"fraction_last_checked", R"({"update":{"last_checked":1.5}})", false},
        ReadCase{"two_numbers_version", R"({"update":{"skipped_version":"1.2"}})", false},
        ReadCase{"channel_twice", R"({"update":{"channel":"stable","channel":"stable"}})", false},
        ReadCase{"member_twice", R"({"autofill":true,"autofill":true})", false},
        ReadCase{"null_auto_check", R"({"update":{"auto_check":null}})", false},
        ReadCase{"array_top", "[]", false}, ReadCase{"trailing_text", "{}x", false},
        ReadCase{"not_json", "settings", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, ValuesAfterReading) {
  // A zoom written as the integer 12 is read as 12.0 and gains the decimal point when it is saved.
  auto zoom = read_settings_file(R"({"default_zoom":12})");
  ASSERT_TRUE(zoom.ok());
  EXPECT_EQ(zoom->default_zoom, 12.0);
  EXPECT_NE(write_settings_file(*zoom).find("\"default_zoom\": 12.0,"), std::string::npos);

  // The leading space, the "v" and the build part "+b" are accepted but not kept, so " v1.2.3+b"
  // is saved as "1.2.3".
  auto version = read_settings_file(R"({"update":{"skipped_version":" v1.2.3+b"}})");
  ASSERT_TRUE(version.ok());
  EXPECT_NE(write_settings_file(*version).find(R"("skipped_version": "1.2.3",)"),
            std::string::npos);

  auto only_flag = read_settings_file(R"({"bui_complete":true})");
  SettingsFile expected;
  expected.bui_complete = true;
  EXPECT_EQ(*only_flag, expected);
}

TEST(SettingsFile, NonFiniteZoomIsWrittenAsNull) {
  SettingsFile s;
  // JSON has no form for NaN, and printing it as a number would make the whole file unreadable.
  s.default_zoom = std::nan("");
  EXPECT_NE(write_settings_file(s).find("\"default_zoom\": null,"), std::string::npos);
}

TEST(SettingsFile, BuiCompleteMemberDetection) {
  // Only the presence of the member counts. The odd value here, and the repeated member below, do
  // not hide it, although a repeated member makes read_settings_file fail.
  EXPECT_TRUE(has_bui_complete_member(R"({"bui_complete":"odd","default_zoom":"x"})"));
  EXPECT_TRUE(has_bui_complete_member(R"({"bui_complete":1,"bui_complete":2})"));
  EXPECT_FALSE(has_bui_complete_member(R"({"autofill":true})"));
  // The member must belong to the top-level object, so one inside an array element does not count.
  EXPECT_FALSE(has_bui_complete_member(R"([{"bui_complete":true}])"));
  EXPECT_FALSE(has_bui_complete_member("not json"));
}

}  // namespace
}  // namespace tov::store
