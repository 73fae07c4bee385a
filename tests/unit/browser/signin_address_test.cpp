#include "browser/navigation/signin_address.h"

#include <gtest/gtest.h>

namespace tov::browser {
namespace {

constexpr std::string_view kOrigin = "https://id.kestrany.example";

bool callback(std::string_view text) {
  auto url = parse_url(text);
  return url && is_signin_callback(*url);
}

TEST(SigninCallback, Table) {
  const std::string long_query(8192, 'a');
  const std::pair<std::string, bool> cases[] = {
      {"tovrelin://auth/callback?code=abc&state=xyz", true},
      {"tovrelin://auth/callback", true},
      {"tovrelin://auth:8080/callback?code=a", false},
      {"tovrelin://auth/callback?code=a#frag", false},
      {"tovrelin://auth/callback?code=a#", false},
      {"tovrelin://user@auth/callback?code=a", false},
      {"tovrelin://user:pw@auth/callback?code=a", false},
      {"tovrelin://AUTH/callback?code=a", false},
      {"tovrelin://auth2/callback?code=a", false},
      {"tovrelin://auth/callback/?code=a", false},
      {"tovrelin://auth/Callback?code=a", false},
      {"https://auth/callback?code=a", false},
      {"tovrelin://auth/callback?code=" + long_query, false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(callback(text), expected) << text;
}

TEST(QueryUrlReader, FindsEachUrlPairInTurn) {
  QueryUrlReader reader("a=1&&url=x%2By+z&URL=no&url&url=second");
  EXPECT_EQ(reader.next(), "x+y z");
  EXPECT_EQ(reader.next(), "");
  EXPECT_EQ(reader.next(), "second");
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(QueryUrlReader("").next(), std::nullopt);
  EXPECT_EQ(QueryUrlReader("u%72l=%zz").next(), "%zz");
}

std::optional<std::string> unwrap(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  auto cb = signin_callback_from_redirect(*url, kOrigin);
  if (!cb) return std::nullopt;
  return cb->serialized;
}

TEST(SigninRedirect, Table) {
  const std::string encoded = "tovrelin%3A%2F%2Fauth%2Fcallback%3Fcode%3Dc1%26state%3Ds1";
  const std::string page = "https://id.kestrany.example/auth/connect/redirecting";
  const std::optional<std::string> expected = "tovrelin://auth/callback?code=c1&state=s1";
  EXPECT_EQ(unwrap(page + "?url=" + encoded), expected);
  EXPECT_EQ(unwrap(page + "?x=1&url=" + encoded + "&y=2"), expected);
  const std::string refused[] = {
      page + "?url=" + encoded + "&url=" + encoded,
      page + "?url=not%20an%20address",
      page + "?url=https%3A%2F%2Fevil.example%2Fcallback",
      page + "?url=" + encoded + "#f",
      page,
      "http://id.kestrany.example/auth/connect/redirecting?url=" + encoded,
      "https://other.example/auth/connect/redirecting?url=" + encoded,
      "https://id.kestrany.example:8443/auth/connect/redirecting?url=" + encoded,
      "https://u:p@id.kestrany.example/auth/connect/redirecting?url=" + encoded,
      "https://id.kestrany.example/auth/connect/redirecting/?url=" + encoded,
  };
  for (const auto& text : refused) EXPECT_EQ(unwrap(text), std::nullopt) << text;
}

TEST(SigninRedirect, ALoopbackIdentityServiceIsComparedWithItsPort) {
  const std::string encoded = "tovrelin%3A%2F%2Fauth%2Fcallback%3Fcode%3Dc1";
  auto at = [&](std::string_view page) {
    auto url = parse_url(std::string(page) + "/auth/connect/redirecting?url=" + encoded);
    return url && signin_callback_from_redirect(*url, "http://127.0.0.2:4567").has_value();
  };
  EXPECT_TRUE(at("http://127.0.0.2:4567"));
  EXPECT_FALSE(at("http://127.0.0.2:4568"));
  EXPECT_FALSE(at("http://127.0.0.2"));
  EXPECT_FALSE(at("https://127.0.0.2:4567"));
}

TEST(ServiceOrigin, TakesOnlyABareOrigin) {
  EXPECT_EQ(service_origin("https://id.kestrany.example"), "https://id.kestrany.example");
  EXPECT_EQ(service_origin("https://id.kestrany.example/"), "https://id.kestrany.example");
  EXPECT_EQ(service_origin("https://ID.kestrany.example:443"), "https://id.kestrany.example");
  EXPECT_EQ(service_origin("https://id.kestrany.example:8443"), "https://id.kestrany.example:8443");
  EXPECT_EQ(service_origin("https://id.kestrany.example/base"), std::nullopt);
  EXPECT_EQ(service_origin("https://u@id.kestrany.example"), std::nullopt);
  EXPECT_EQ(service_origin("https://id.kestrany.example?x"), std::nullopt);
  EXPECT_EQ(service_origin("not an address"), std::nullopt);
  EXPECT_EQ(service_origin("ftp://id.kestrany.example"), std::nullopt);
  // Plain http only where the build allows it (a test build's loopback stand-ins).
  EXPECT_EQ(service_origin("http://127.0.0.2:4567", true), "http://127.0.0.2:4567");
  EXPECT_EQ(service_origin("http://127.0.0.2:4567", false), std::nullopt);
  EXPECT_EQ(service_origin("https://id.kestrany.example", false), "https://id.kestrany.example");
}

}  // namespace
}  // namespace tov::browser
