/*
 * Checks how the text of a permission file becomes two maps: the decisions this code understands,
 * in sites, and the ones it does not, in kept. The cases mark the border between input that is
 * skipped, input that is set aside and input that refuses the whole file with a message telling
 * where or why.
 */
#include "permissions/permission_file.h"

#include <gtest/gtest.h>

namespace tov::permissions {
namespace {

TEST(PermissionFile, ReadsSitesSkipsOtherMembersAndKeepsTheLastRepeat) {
  auto sites = parse_permission_file(R"({
    "version": {"nested": [1, {"sites": 5}]},
    "sites": {
      "https://a.example": {"camera": "allow", "autoplay": "block", "camera": "block"},
      "https://b.example": {},
      "HTTPS://B.example": {"unknown": "ask"},
      "https://b.example": {"midi": "allow"}
    },
    "after": null
  })");
  ASSERT_TRUE(sites) << sites.message();
  EXPECT_EQ(sites->sites, (SiteMap{
                        {"HTTPS://B.example", {{PermissionKind::Unknown, PermissionState::Ask}}},
                        {"https://a.example",
                         {{PermissionKind::Camera, PermissionState::Block},
                          {PermissionKind::Autoplay, PermissionState::Block}}},
                        {"https://b.example", {{PermissionKind::Midi, PermissionState::Allow}}},
                    }));
  // The kind "unknown" is a name the parser knows, with its own enum value, so it lands in sites
  // and not among the kept decisions.
  EXPECT_TRUE(sites->kept.empty());
  EXPECT_TRUE(parse_permission_file("{}")->sites.empty());
  EXPECT_TRUE(parse_permission_file(R"( {"sites":{}} )")->sites.empty());
}

// A newer version's kinds and states are set aside one decision at a time, as they were: the
// rest of the file is read, and those are kept to be written back.
TEST(PermissionFile, KeepsUnknownKindsAndStatesAsideOneDecisionAtATime) {
  auto sites = parse_permission_file(R"({"sites": {
    "https://a.example": {"camera2": "allow", "camera": "allow", "Camera": "block",
                          "geolocation": "deny", "midi": "Allow", "autoplay": "block",
                          "future_kind": {"nested": ["allow", {"camera": "block"}]}},
    "https://b.example": {"new_thing": "allow"},
    "https://c.example": {"notifications": "ask_every_time", "microphone": "block"}
  }})");
  ASSERT_TRUE(sites) << sites.message();
  // Names are matched by exact case, so Camera and the state Allow count as unknown. Of the 7
  // members of a.example 2 are understood and 5 are kept. A site with only unknown decisions still
  // appears here, with an empty map.
  EXPECT_EQ(sites->sites,
            (SiteMap{
                {"https://a.example",
                 {{PermissionKind::Camera, PermissionState::Allow},
                  {PermissionKind::Autoplay, PermissionState::Block}}},
                {"https://b.example", {}},
                {"https://c.example", {{PermissionKind::Microphone, PermissionState::Block}}},
            }));
  EXPECT_EQ(sites->kept,
            (KeptDecisions{
                {"https://a.example",
                 Json::parse(R"({"camera2":"allow","Camera":"block","geolocation":"deny",
                                 "midi":"Allow",
                                 "future_kind":{"nested":["allow",{"camera":"block"}]}})")},
                {"https://b.example", Json::parse(R"({"new_thing":"allow"})")},
                {"https://c.example", Json::parse(R"({"notifications":"ask_every_time"})")},
            }));
}

// The last of two decisions of one name counts, whether this version knows its state or not.
TEST(PermissionFile, ARepeatedDecisionKeepsItsLastValueKnownOrNot) {
  auto sites = parse_permission_file(R"({"sites": {
    "https://a.example": {"camera": "allow", "camera": "deny", "midi": "deny", "midi": "block"}
  }})");
  ASSERT_TRUE(sites) << sites.message();
  // Each later value also removes the earlier one from the other map: camera leaves sites when
  // deny follows allow, and midi leaves kept when block follows deny.
  EXPECT_EQ(sites->sites,
            (SiteMap{{"https://a.example", {{PermissionKind::Midi, PermissionState::Block}}}}));
  EXPECT_EQ(sites->kept, (KeptDecisions{{"https://a.example", Json::parse(R"({"camera":"deny"})")}}));
}

TEST(PermissionFile, RefusedFilesSayWhere) {
  // An unknown word as a state is only set aside, but a state of another JSON type under a known
  // kind refuses the file, and so does a second top-level "sites". The expected texts are
  // fragments that stop before the column number, so the exact column is not checked.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"sites":{},"sites":{}})", "duplicate field `sites` at line 1 column "},
      {R"({"sites":{"https://a":{"camera":true}}})", "invalid type: boolean `true`"},
      {R"({"sites":{"https://a":{"camera":["allow"]}}})", "invalid type: sequence"},
      {R"({"sites":{"https://a":[]}})", "invalid type: sequence, expected a map"},
      {R"({"sites":[]})", "invalid type: sequence, expected a map"},
      {R"({"sites":null})", "invalid type: null, expected a map"},
      {R"([])", "invalid type: sequence, expected a map"},
      {"{\"sites\":{}}\n x", "at line 2 column "},
      {"", "at line 1 column "},
  };
  for (const auto& [text, expected] : cases) {
    auto sites = parse_permission_file(text);
    ASSERT_FALSE(sites) << text;
    EXPECT_NE(sites.message().find(expected), std::string::npos)
        << text << " -> " << sites.message();
  }
}

}  // namespace
}  // namespace tov::permissions
