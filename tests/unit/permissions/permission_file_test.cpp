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
  EXPECT_EQ(*sites, (SiteMap{
                        {"HTTPS://B.example", {{PermissionKind::Unknown, PermissionState::Ask}}},
                        {"https://a.example",
                         {{PermissionKind::Camera, PermissionState::Block},
                          {PermissionKind::Autoplay, PermissionState::Block}}},
                        {"https://b.example", {{PermissionKind::Midi, PermissionState::Allow}}},
                    }));
  EXPECT_TRUE(parse_permission_file("{}")->empty());
  EXPECT_TRUE(parse_permission_file(R"( {"sites":{}} )")->empty());
}

// A newer version's kinds and states cost only those decisions: the rest of the file stays.
TEST(PermissionFile, SkipsUnknownKindsAndStatesOneDecisionAtATime) {
  auto sites = parse_permission_file(R"({"sites": {
    "https://a.example": {"camera2": "allow", "camera": "allow", "Camera": "block",
                          "geolocation": "deny", "midi": "Allow", "autoplay": "block",
                          "future_kind": {"nested": ["allow", {"camera": "block"}]}},
    "https://b.example": {"new_thing": "allow"},
    "https://c.example": {"notifications": "ask_every_time", "microphone": "block"}
  }})");
  ASSERT_TRUE(sites) << sites.message();
  EXPECT_EQ(*sites,
            (SiteMap{
                {"https://a.example",
                 {{PermissionKind::Camera, PermissionState::Allow},
                  {PermissionKind::Autoplay, PermissionState::Block}}},
                {"https://b.example", {}},
                {"https://c.example", {{PermissionKind::Microphone, PermissionState::Block}}},
            }));
}

TEST(PermissionFile, RefusedFilesSayWhere) {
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
