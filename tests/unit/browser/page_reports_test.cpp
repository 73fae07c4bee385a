#include "browser/bridge/page_reports.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "browser/bridge/page_report_handling.h"

namespace tov::browser {
namespace {

// The text the bridge posts: {kind, value}, a JSON value travelling as its text.
std::string report(std::string_view kind, const Json& value) {
  return Json{{"kind", kind}, {"value", value}}.dump();
}
std::string inner(std::string_view kind, const Json& value) {
  return report(kind, value.dump());
}

Json field(std::string kind, std::string type, std::string name) {
  return Json{{"kind", kind}, {"type", type}, {"name", name}};
}

// The request of a focused or clicked field, with one member changed.
Json candidates_request(std::string_view key = "", Json value = nullptr) {
  Json request = {{"request", "candidates"},
                  {"host", "a.example"},
                  {"ask", 77},
                  {"choose", true},
                  {"username", true},
                  {"password", false},
                  {"left", 24.5},
                  {"top", 30},
                  {"width", 240},
                  {"height", 28},
                  {"asked", 1765000000000.5}};
  if (!key.empty()) request[std::string(key)] = std::move(value);
  return request;
}

TEST(PageReports, EachKindOfTheBridgeIsRead) {
  auto link = read_page_report(report("link-open", "https://a.example/x"));
  ASSERT_TRUE(link);
  EXPECT_EQ(std::get<LinkOpenReport>(*link).address, "https://a.example/x");

  auto icon = read_page_report(report("icon", "https://a.example/favicon.ico"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(std::get<IconReport>(*icon).address, "https://a.example/favicon.ico");

  auto url = read_page_report(report("url", "https://a.example/#two"));
  ASSERT_TRUE(url);
  EXPECT_EQ(std::get<AddressReport>(*url).address, "https://a.example/#two");

  auto fields = read_page_report(
      inner("autofill",
            Json::array({field("username", "text", "user"), field("password", "password", "")})));
  ASSERT_TRUE(fields);
  EXPECT_EQ(
      std::get<AutofillReport>(*fields).fields,
      (std::vector<AutofillField>{{"username", "text", "user"}, {"password", "password", ""}}));
  auto none = read_page_report(inner("autofill", Json::array()));
  ASSERT_TRUE(none);
  EXPECT_TRUE(std::get<AutofillReport>(*none).fields.empty());

  auto candidates = read_page_report(inner("vault-pick", candidates_request()));
  ASSERT_TRUE(candidates);
  const auto& asked = std::get<CandidatesRequest>(*candidates);
  EXPECT_EQ(asked.host, "a.example");
  EXPECT_EQ(asked.ask, 77u);
  EXPECT_TRUE(asked.choose);
  EXPECT_TRUE(asked.username_field);
  EXPECT_FALSE(asked.password_field);
  EXPECT_EQ(asked.box.left, 24.5);
  EXPECT_EQ(asked.box.height, 28);

  auto submit = read_page_report(inner(
      "credential-submit", {{"title", "Sign in"}, {"username", "ada"}, {"password", "pw é"}}));
  ASSERT_TRUE(submit);
  const auto& login = std::get<CredentialSubmit>(*submit);
  EXPECT_EQ(login.title, "Sign in");
  EXPECT_EQ(login.username, "ada");
  EXPECT_EQ(login.password, "pw é");
}

TEST(PageReports, APostedReportNamesTheDocumentThatSentIt) {
  auto sent = read_sent_report(
      Json{{"kind", "url"}, {"value", "https://a.example/#two"}, {"origin", "https://a.example"}}
          .dump());
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->origin, "https://a.example");
  EXPECT_EQ(std::get<AddressReport>(sent->report).address, "https://a.example/#two");

  const std::vector<std::string> texts = {
      report("url", "https://a.example/"),  // no origin
      Json{{"kind", "url"}, {"value", "https://a.example/"}, {"origin", ""}}.dump(),
      Json{{"kind", "url"}, {"value", "https://a.example/"}, {"origin", 3}}.dump(),
      Json{{"kind", "url"}, {"value", "https://a.example/"}, {"origin", std::string(600, 'o')}}
          .dump(),
      Json{{"kind", "url"}, {"value", 5}, {"origin", "https://a.example"}}.dump(),
      Json{{"kind", "url"}, {"value", "x"}, {"origin", "https://a"}, {"more", 1}}.dump(),
  };
  for (const auto& text : texts) EXPECT_FALSE(read_sent_report(text)) << text;

  // Only the document the view shows may act.
  EXPECT_TRUE(sent_by_shown_document("https://a.example", "https://a.example/login?x#y"));
  EXPECT_TRUE(sent_by_shown_document("http://127.0.0.2:4321", "http://127.0.0.2:4321/"));
  EXPECT_FALSE(sent_by_shown_document("https://a.example", "https://b.example/"));
  EXPECT_FALSE(sent_by_shown_document("https://a.example", "http://a.example/"));
  EXPECT_FALSE(sent_by_shown_document("http://127.0.0.2:4321", "http://127.0.0.2:4322/"));
  EXPECT_FALSE(sent_by_shown_document("null", "about:blank"));
  EXPECT_FALSE(sent_by_shown_document("null", "data:text/html,x"));

  // While a load runs: the old page still speaks for itself, the new one's first reports for
  // the new page; after the commit the old page speaks for nobody.
  EXPECT_EQ(report_document("https://a.example", "https://a.example/x", "https://b.example/y"),
            "https://a.example/x");
  EXPECT_EQ(report_document("https://b.example", "https://a.example/x", "https://b.example/y"),
            "https://b.example/y");
  EXPECT_FALSE(report_document("https://a.example", "https://b.example/y", ""));
  EXPECT_FALSE(report_document("https://c.example", "https://a.example/x", "https://b.example/y"));
}

TEST(PageReports, WrongShapesAreNoReport) {
  const std::string units_over(kMaxSubmitPasswordUnits + 1, 'x');
  const std::vector<std::string> texts = {
      "",
      "not json",
      "[]",
      R"({"kind":"icon"})",
      R"({"kind":"icon","value":"https://a.example/i.png","extra":1})",
      R"({"kind":7,"value":"x"})",
      report("unknown", "x"),
      report("icon", ""),
      report("icon", 5),
      report("url", Json::object()),
      // JSON values must travel as their text.
      report("autofill", Json::array()),
      report("vault-pick", Json{{"request", "candidates"}, {"host", "a"}}),
      inner("autofill", Json::object()),
      inner("autofill", Json::array({field("shoe-size", "text", "x")})),
      inner("autofill", Json::array({field("email", "", "x")})),
      inner("autofill", Json::array({Json{{"kind", "email"}, {"type", "email"}}})),
      inner("autofill", Json::array({Json{{"kind", "email"}, {"type", "email"}, {"name", 3}}})),
      inner("vault-pick", {{"request", "everything"}}),
      inner("vault-pick", {{"request", "candidates"}}),
      inner("vault-pick", {{"request", "candidates"}, {"host", "a"}}),
      inner("vault-pick", candidates_request("itemId", "x")),
      inner("vault-pick", candidates_request("ask", 0)),
      inner("vault-pick", candidates_request("ask", -3)),
      inner("vault-pick", candidates_request("ask", std::uint64_t{4294967296})),
      inner("vault-pick", candidates_request("ask", "1")),
      inner("vault-pick", candidates_request("choose", 1)),
      inner("vault-pick", candidates_request("password", nullptr)),
      inner("vault-pick", candidates_request("width", -1)),
      inner("vault-pick", candidates_request("top", 1e12)),
      inner("vault-pick", candidates_request("left", "10")),
      inner("vault-pick", candidates_request("asked", -1)),
      inner("vault-pick", candidates_request("asked", 1e16)),
      inner("vault-pick", candidates_request("asked", "now")),
      // The page never asks for a fill: only the user's choice in the browser's chooser fills.
      inner("vault-pick", {{"request", "fill"},
                           {"itemId", "i"},
                           {"field", "password"},
                           {"selector", "[data-tovrelin-fill-1]"}}),
      inner("credential-submit", {{"title", "t"}, {"username", "u"}}),
      inner("credential-submit", {{"title", "t"}, {"username", "u"}, {"password", ""}}),
      inner("credential-submit", {{"title", "t"}, {"username", 1}, {"password", "p"}}),
      // Invalid UTF-8 inside the value's text.
      "{\"kind\":\"icon\",\"value\":\"https://a.example/\xff\"}",
  };
  for (const auto& text : texts) EXPECT_FALSE(read_page_report(text)) << text;
}

TEST(PageReports, ValuesLongerThanTheBridgeSendsAreDropped) {
  auto submit = [](std::size_t title, std::size_t user, std::size_t password) {
    return inner("credential-submit", {{"title", std::string(title, 't')},
                                       {"username", std::string(user, 'u')},
                                       {"password", std::string(password, 'p')}});
  };
  EXPECT_TRUE(read_page_report(
      submit(kMaxSubmitTitleUnits, kMaxSubmitUsernameUnits, kMaxSubmitPasswordUnits)));
  EXPECT_FALSE(read_page_report(submit(kMaxSubmitTitleUnits + 1, 1, 1)));
  EXPECT_FALSE(read_page_report(submit(1, kMaxSubmitUsernameUnits + 1, 1)));
  EXPECT_FALSE(read_page_report(submit(1, 1, kMaxSubmitPasswordUnits + 1)));
  // Counted as the page counts: 160 characters of three UTF-8 bytes each still fit; an emoji
  // is two code units.
  std::string wide;
  for (std::size_t i = 0; i < kMaxSubmitTitleUnits; ++i) wide += "\xE2\x82\xAC";
  EXPECT_TRUE(read_page_report(
      inner("credential-submit", {{"title", wide}, {"username", ""}, {"password", "p"}})));
  std::string emoji;
  for (std::size_t i = 0; i < kMaxSubmitTitleUnits / 2 + 1; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_FALSE(read_page_report(
      inner("credential-submit", {{"title", emoji}, {"username", ""}, {"password", "p"}})));

  Json many = Json::array();
  for (std::size_t i = 0; i < kMaxAutofillFields; ++i) many.push_back(field("email", "email", "e"));
  EXPECT_TRUE(read_page_report(inner("autofill", many)));
  many.push_back(field("email", "email", "e"));
  EXPECT_FALSE(read_page_report(inner("autofill", many)));
  EXPECT_FALSE(read_page_report(inner(
      "autofill", Json::array({field("name", "text", std::string(kMaxFieldNameUnits + 1, 'n'))}))));

  EXPECT_FALSE(read_page_report(
      report("icon", "https://a.example/" + std::string(kMaxReportAddressBytes, 'a'))));
  EXPECT_FALSE(read_page_report(std::string(kMaxReportBytes + 1, ' ') +
                                report("icon", "https://a.example/")));
}

TEST(PageReports, UtfSixteenLengthCountsAsAPageDoes) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xC3\xA9\xE2\x82\xAC"), 2u);
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);
}

TEST(PageReportScripts, AnswersActOnlyInADocumentOfTheShownOrigin) {
  EXPECT_EQ(address_origin("http://127.0.0.2:4321/login?x=1#y"), "http://127.0.0.2:4321");
  EXPECT_EQ(address_origin("https://Example.COM:443/"), "https://example.com");
  EXPECT_FALSE(address_origin("about:blank"));
  EXPECT_EQ(login_address("https://user:pw@example.com/sign/in?token=1#top"),
            "https://example.com/sign/in");
  EXPECT_FALSE(login_address("file:///tmp/form.html"));

  const std::string fill = fill_script(12, "ada", "p\"w</script>", "https://a.example");
  EXPECT_NE(fill.find("location.origin!==\"https://a.example\""), std::string::npos) << fill;
  EXPECT_NE(fill.find(R"(__tovrelinFill(12,"ada","p\"w</script>"))"), std::string::npos) << fill;
  const std::string password_only = fill_script(3, std::nullopt, "pw", "https://a.example");
  EXPECT_NE(password_only.find(R"(__tovrelinFill(3,null,"pw"))"), std::string::npos);
}

}  // namespace
}  // namespace tov::browser
