/*
 * Pins the text forms a sign-in request depends on: the challenge is computed from the verifier
 * text, and the login address is a form-encoded query. Fixed vectors check exact output, while
 * random tokens are checked only for shape and difference.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/form_encoding.h"
#include "kestrany_id/pkce.h"

namespace tov::kestrany_id {
namespace {

TEST(Pkce, Rfc7636AppendixB) {
  const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                  125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                  191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  // 32 octets are 256 bits, so unpadded base64url gives 43 characters; the explicit length of 32
  // is needed because the array has no terminator.
  const std::string verifier = base64url(std::string(reinterpret_cast<const char*>(octets), 32));
  EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(code_challenge(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, RandomTokensAre43UrlSafeCharactersAndDiffer) {
  const std::regex shape("[A-Za-z0-9_-]{43}");
  auto a = random_token();
  auto b = random_token();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::regex_match(*a, shape)) << *a;
  EXPECT_TRUE(std::regex_match(code_challenge(*a), shape));
  EXPECT_NE(*a, *b);
}

TEST(FormEncoding, UrlStandardTable) {
  // The explicit length 3 in the NUL case is needed because a plain literal would end at its first
  // byte.
  const std::pair<std::string, std::string> cases[] = {
      {"azAZ09*-._", "azAZ09*-._"},
      {" ", "+"},
      {"~", "%7E"},
      {"+&=/:?#%", "%2B%26%3D%2F%3A%3F%23%25"},
      {"é", "%C3%A9"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"a,b", "a%2Cb"},
  };
  for (const auto& [raw, encoded] : cases) EXPECT_EQ(form_urlencode(raw), encoded) << raw;
  // An empty value still keeps its equals sign.
  EXPECT_EQ(form_query({{"a b", "c&d"}, {"e", ""}}), "a+b=c%26d&e=");
}

TEST(LoginAddress, SixPairsInOrder) {
  EXPECT_EQ(login_address("https://id.kestrany.example", "app.tovrelin.Browser",
                          "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "st_-ate"),
            "https://id.kestrany.example/auth/connect/login?client_id=app.tovrelin.Browser"
            "&redirect_uri=tovrelin%3A%2F%2Fauth%2Fcallback"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
            "&code_challenge_method=S256&state=st_-ate&response_type=code");
}

}  // namespace
}  // namespace tov::kestrany_id
