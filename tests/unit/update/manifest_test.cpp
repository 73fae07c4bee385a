/*
 * Feeds JSON texts to read_release_manifest and checks both what it accepts and how it refuses.
 * Accepted documents are followed down through platform, branch and release to single fields.
 * Refused ones are judged by their message, which names the fault and gives a line and column.
 * release_json builds the document around one release, so a case states just the members under
 * test.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace tov::update {
namespace {

// The members go in as raw JSON text, unescaped and unchecked, so a case can repeat a field or
// give it the wrong type.
std::string release_json(const std::string& members) {
  return R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[{)" + members + "}]}}}}}";
}

TEST(ReleaseManifest, ValidDocuments) {
  auto empty = read_release_manifest("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->platforms.empty());
  EXPECT_TRUE(read_release_manifest(R"({"publisher":{"x":[1,2]},"extra":null})"));

  // A null size and the extra member named future must both leave the release readable.
  auto one = read_release_manifest(release_json(
      R"("version":"v2.0.0+build.9","released":"2026-01-02","rollout":25,"files":[{"path":"p","type":"full","sha256":"ab","sig":"s","size":null,"future":1}])"));
  ASSERT_TRUE(one) << one.message();
  const Release& r = one->platforms.at("linux-x86_64").branches.at("stable").releases.at(0);
  EXPECT_EQ(version_text(r.version), "2.0.0");
  EXPECT_EQ(r.rollout, 25);
  EXPECT_EQ(r.released, "2026-01-02");
  EXPECT_FALSE(r.revoked);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].type, "full");

  // Records as arrays of their members in declared order; a later branch of the same name wins.
  auto arrays = read_release_manifest(
      R"({"platforms":{"linux-x86_64":[{"stable":[[["1.0.0"]]],"stable":[[["1.1.0",null,null,false,true,255]]]}]}})");
  // The first stable entry shows that trailing array members may be left out, since ["1.0.0"]
  // alone reads as a release before 1.1.0 replaces it.
  ASSERT_TRUE(arrays) << arrays.message();
  const Release& a = arrays->platforms.at("linux-x86_64").branches.at("stable").releases.at(0);
  EXPECT_EQ(version_text(a.version), "1.1.0");
  EXPECT_TRUE(a.reboot);
  // The reader accepts the whole u8 range and does not cap a rollout at 100; 256 is refused below.
  EXPECT_EQ(a.rollout, 255);
}

TEST(ReleaseManifest, Refusals) {
  struct Case {
    std::string text;
    std::string starts;
  };
  // An array longer than its record is refused, and so is one too short to reach a required
  // member. The text [1] is read as the root record in array form, so the 1 lands in platforms,
  // which must be a map.
  const Case cases[] = {
      {"{} x", "trailing characters at line 1 column 4"},
      {release_json(R"("version":"1.0.0","version":"1.0.0")"), "duplicate field `version` at line 1 column"},
      {release_json(R"("notes":"x")"), "missing field `version` at line 1 column"},
      {release_json(R"("version":"2.0")"), "`2.0` is not a version this browser understands at line 1 column"},
      {release_json(R"("version":"1.0.0","rollout":256)"), "invalid value: integer `256`, expected u8 at line"},
      {release_json(R"("version":"1.0.0","rollout":-1)"), "invalid value: integer `-1`, expected u8 at line"},
      {release_json(R"("version":"1.0.0","revoked":"yes")"), "invalid type: string \"yes\", expected a boolean"},
      {release_json(R"("version":1)"), "invalid type: integer `1`, expected a string"},
      {release_json(R"("version":"1.0.0","files":[{"path":"p"}])"), "missing field `type`"},
      {R"({"platforms":[]})", "invalid type: sequence, expected a map"},
      {R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[["1.0.0",null,null,false,false,100,null,[],9]]}}}}})",
       "invalid length 9, expected fewer elements in array"},
      {R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[[]]}}}}})",
       "invalid length 0, expected struct Release with 8 elements"},
      {R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[{"version":"1.0.0","files":[["p","full"]]}]}}}}})",
       "invalid length 2, expected struct ReleaseFile with 7 elements"},
      {"[1]", "invalid type: integer `1`, expected a map"},
      {"\"x\"", "invalid type: string \"x\", expected struct ReleaseManifest"},
  };
  for (const auto& c : cases) {
    auto read = read_release_manifest(c.text);
    ASSERT_FALSE(read) << c.text;
    // With position 0, rfind matches only at the start, so a case may leave out the exact column.
    EXPECT_EQ(read.message().rfind(c.starts, 0), 0u) << c.text << "\n  got: " << read.message();
    EXPECT_NE(read.message().find(" at line "), std::string::npos) << read.message();
  }
}

TEST(ReleaseManifest, TextThatIsNotJsonEndsWithItsPositionLikeEveryOtherError) {
  struct Case {
    std::string text;
    std::string ends;
  } cases[] = {
      {"not json", " at line 1 column 2"},
      {"{\n  \"platforms\": {,}\n}", " at line 2 column 17"},
      {"", " at line 1 column 1"},
      {"{\"platforms\": {", " at line 1 column 15"},
  };
  // Columns count from 1: the stray comma is character 17 of its line, and the cut-off text
  // reports its last character, 15.
  for (const auto& c : cases) {
    auto read = read_release_manifest(c.text);
    ASSERT_FALSE(read) << c.text;
    const std::string& message = read.message();
    EXPECT_EQ(message.rfind("parse error", 0), std::string::npos) << message;
    // Equal first and last finds mean the position is not given twice.
    EXPECT_EQ(message.find(" at line "), message.rfind(" at line ")) << message;
    // Without this guard the unsigned subtraction below could wrap and make substr throw.
    ASSERT_GE(message.size(), c.ends.size()) << message;
    EXPECT_EQ(message.substr(message.size() - c.ends.size()), c.ends) << c.text << "\n  got: " << message;
  }
}

TEST(ReleaseManifest, PositionsFollowLines) {
  auto read = read_release_manifest("{\n  \"platforms\": {\n    \"linux-x86_64\": 5\n  }\n}");
  ASSERT_FALSE(read);
  // The 5 stands in column 21, and the error points just past it.
  EXPECT_EQ(read.message(), "invalid type: integer `5`, expected struct Platform at line 3 column 22");
}

}  // namespace
}  // namespace tov::update
