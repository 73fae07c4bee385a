#include "permissions/site_origin.h"

#include <gtest/gtest.h>

#include "permissions/permission_kind.h"
#include "permissions/permission_stores.h"

namespace tov::permissions {
namespace {

TEST(SiteOrigin, TextOfAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTPS://Example.COM:443/a/b?q=1#f", "https://example.com"},
      {"http://example.com:80/", "http://example.com"},
      {"http://example.com:8080/x", "http://example.com:8080"},
      {"https://example.com:80", "https://example.com:80"},
      {"https://user:secret@example.com/", "https://example.com"},
      {"http://[::1]/", "http://[::1]"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080"},
      {"https://[2001:DB8::A]/", "https://[2001:db8::a]"},
      {"http://127.0.0.2:8000/page", "http://127.0.0.2:8000"},
      {"https://bücher.example/", "https://xn--bcher-kva.example"},
      {"https://B\xC3\x9C"
       "CHER.example/",
       "https://xn--bcher-kva.example"},
  };
  for (const auto& [address, text] : cases) {
    auto origin = parse_origin(address);
    ASSERT_TRUE(origin) << address;
    EXPECT_EQ(origin_text(*origin), text) << address;
  }
}

TEST(SiteOrigin, AddressesWithoutASite) {
  for (const char* address :
       {"", "example.com", "/path", "file:///etc/passwd", "ws://example.com/", "wss://example.com/",
        "ftp://example.com/", "about:blank", "data:text/plain,x", "tovrelin://settings", "http://",
        "blob:https://example.com/1"}) {
    EXPECT_FALSE(parse_origin(address)) << address;
  }
}

TEST(PermissionVocabulary, NamesLabelsAndDefaults) {
  EXPECT_FALSE(kind_from_name("Camera"));
  EXPECT_EQ(kind_from_name("unknown"), PermissionKind::Unknown);
  EXPECT_EQ(kind_label(PermissionKind::Unknown), "");
  EXPECT_EQ(kind_label(PermissionKind::Geolocation), "Location");
  EXPECT_EQ(kind_phrase(PermissionKind::OtherSensors), "use your device's motion sensors");
  for (PermissionKind kind : all_kinds()) {
    EXPECT_EQ(kind_from_name(kind_name(kind)), kind);
    EXPECT_EQ(default_state(kind),
              kind == PermissionKind::Autoplay ? PermissionState::Allow : PermissionState::Ask);
  }
  for (const char* state : {"ask", "allow", "block"}) {
    EXPECT_EQ(state_name(*state_from_name(state)), state);
  }
  EXPECT_FALSE(state_from_name("Allow"));
  EXPECT_FALSE(state_from_name("deny"));
  EXPECT_EQ(permission_record_json({PermissionKind::Autoplay, PermissionState::Allow}).dump(),
            R"({"kind":"autoplay","label":"Autoplay","state":"allow","defaultState":"allow"})");
  EXPECT_EQ(permission_record_json({PermissionKind::Camera, PermissionState::Ask}).dump(),
            R"({"kind":"camera","label":"Camera","state":"ask","defaultState":"ask"})");
}

}  // namespace
}  // namespace tov::permissions
