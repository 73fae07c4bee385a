/*
 * Checks how an item's JSON payload is read and written, how it is reduced to a summary, and how
 * web addresses become hosts and registrable domains. The summary tests parse a payload first and
 * pass the result to build_item_summary, whose hosts and domains draw on the kind of address
 * handling that the HostRules tables probe case by case. Some results are compared as dumped text,
 * so member order counts there.
 */
#include "kofra/index/item_payload.h"

#include <gtest/gtest.h>

#include "kofra/index/host_rules.h"
#include "kofra/index/item_summary.h"

namespace tov::kofra {
namespace {

// Unknown members are skipped whatever their shape. Inside "fields" a repeated name overwrites the
// earlier one, so the four entries leave three. A null value keeps its name in the map with an
// empty optional, which is why "otp" is counted.
TEST(ItemPayload, ReadsTheSixMembersInAnyOrder) {
  auto payload = parse_item_payload(
      R"( {"tags":["a","b"],"fields":{"username":"ada","password":"pw","otp":null,"username":"ada2"},
          "notes":"n","urls":["https://x.test"],"title":"T","type":"login",
          "extra":{"nested":[1,{"deep":null}]},"more":7} )");
  ASSERT_TRUE(payload) << payload.message();
  EXPECT_EQ(payload->type, "login");
  EXPECT_EQ(payload->title, "T");
  EXPECT_EQ(payload->urls, std::vector<std::string>{"https://x.test"});
  EXPECT_EQ(payload->notes, "n");
  EXPECT_EQ(payload->tags, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(payload->fields.size(), 3u);
  EXPECT_EQ(payload->fields.at("username"), "ada2");  // the last of a repeated name
  EXPECT_FALSE(payload->fields.at("otp"));
}

// No member is required. The summary fills in "unknown" for the absent type, while the payload
// itself still equals a default one.
TEST(ItemPayload, AnEmptyObjectIsAnEmptyPayload) {
  auto payload = parse_item_payload("{}");
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, ItemPayload{});
  const auto summary = build_item_summary("id", *payload, 3);
  EXPECT_EQ(summary.item_type, "unknown");
  EXPECT_EQ(item_summary_json(summary).dump(),
            R"({"id":"id","itemType":"unknown","title":"","urls":[],"domains":[],"hosts":[],)"
            R"("fieldKinds":[],"username":null,"revision":3})");
}

// Null is refused for the title although a field value may be null. A top-level member may not
// repeat, even though names inside "fields" may. Also refused are a second document after the
// first, a byte order mark in front, and the byte 0xff, which cannot occur in UTF-8.
TEST(ItemPayload, UnreadablePayloads) {
  const std::string cases[] = {
      R"({"title":null})",
      R"({"type":1})",
      R"({"urls":"https://x"})",
      R"({"urls":[null]})",
      R"({"urls":[["nested"]]})",
      R"({"tags":{}})",
      R"({"fields":[]})",
      R"({"fields":{"password":1}})",
      R"({"fields":{"password":{"v":"x"}}})",
      R"({"notes":false})",
      R"({"title":"a","title":"b"})",
      R"({"fields":{},"fields":{}})",
      R"([])",
      R"("text")",
      "",
      "{} {}",
      "{",
      "\xEF\xBB\xBF{}",
      "{\"title\":\"\xff\"}",
  };
  for (const auto& text : cases) {
    auto payload = parse_item_payload(text);
    EXPECT_FALSE(payload) << text;
  }
}

TEST(ItemPayload, NestingBound) {
  // The outer object counts as one level, so both loops start at 1 and add depth - 1 arrays.
  // nested(128) is an object around 127 arrays and is the deepest text accepted. The 100000 case
  // would exhaust the stack of a reader that recursed without a bound.
  auto nested = [](int depth) {
    std::string text = R"({"extra":)";
    for (int i = 1; i < depth; ++i) text += "[";
    for (int i = 1; i < depth; ++i) text += "]";
    return text + "}";
  };
  EXPECT_TRUE(parse_item_payload(nested(128)));
  EXPECT_FALSE(parse_item_payload(nested(129)));
  EXPECT_FALSE(parse_item_payload(nested(100000)));
}

TEST(ItemPayload, ReasonsNeverQuoteAValue) {
  auto wrong_type = parse_item_payload(R"({"fields":"hunter2-secret"})");
  ASSERT_FALSE(wrong_type);
  EXPECT_EQ(wrong_type.message().find("hunter2"), std::string::npos) << wrong_type.message();
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(wrong_type.message().rfind("invalid type: a string, expected a map", 0), 0u)
      << wrong_type.message();
  // \q is not a JSON escape, so parsing stops in the middle of the secret, just where a parser's
  // message might quote the text it had read so far.
  auto bad_escape = parse_item_payload(R"({"fields":{"password":"hunter2\q"}})");
  ASSERT_FALSE(bad_escape);
  EXPECT_EQ(bad_escape.message().find("hunter2"), std::string::npos) << bad_escape.message();
}

// Top-level members have a fixed order, while the fields are sorted by byte value, which puts "Z"
// before the lower-case names. The empty optional is written as null rather than left out, since
// otherwise the payload read back would lack "Z" and not be equal.
TEST(ItemPayload, WritesTheMembersInOrder) {
  ItemPayload payload;
  payload.type = "login";
  payload.urls = {"u"};
  payload.fields = {{"username", "ada"}, {"password", "pw"}, {"Z", std::nullopt}};
  EXPECT_EQ(
      item_payload_json(payload).dump(),
      R"({"type":"login","title":"","urls":["u"],"fields":{"Z":null,"password":"pw","username":"ada"},"notes":"","tags":[]})");
  auto back = parse_item_payload(item_payload_json(payload).dump());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, payload);
}

TEST(ItemSummary, FieldKindsUsernameHostsAndDomains) {
  auto payload = parse_item_payload(
      R"({"type":"login","title":"Shop","fields":{"username":null,"password":"pw","pin":"1"},
          "urls":["https://shop.example.co.uk/cart","www.Example.com/path","","http://[::1"]})");
  ASSERT_TRUE(payload);
  const auto summary = build_item_summary("i", *payload, -2);
  EXPECT_EQ(summary.field_kinds, (std::vector<std::string>{"password", "pin"}));
  EXPECT_FALSE(summary.username);
  EXPECT_EQ(summary.hosts, (std::vector<std::string>{"shop.example.co.uk", "www.example.com"}));
  EXPECT_EQ(summary.domains, (std::vector<std::string>{"example.co.uk", "example.com"}));
  EXPECT_EQ(summary.urls.size(), 4u);
  const Json json = item_summary_json(summary);
  EXPECT_EQ(json["username"], nullptr);
  EXPECT_EQ(json["revision"], -2);
  // The search covers the whole text and is not set off by the field name, since "password" does
  // not contain "pw".
  EXPECT_EQ(json.dump().find("pw"), std::string::npos);
}

TEST(HostRules, HostOfUrl) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://Example.COM/x", "example.com"},
      {"example.com/login?next=1", "example.com"},
      {"  https://a.b.test  ", "a.b.test"},
      {"\u3000www.example.org\u00a0", "www.example.org"},
      {"https://b\u00fccher.example/", "xn--bcher-kva.example"},
      {"http://[::1]:8080/", "[::1]"},
      {"http://127.0.0.1/", "127.0.0.1"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https://", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
      {"mailto:ada@example.com", "example.com"},  // "https://" in front makes "mailto:ada" a user
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(host_of_url(address), host) << address;
}

TEST(HostRules, NormalizeHost) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"WWW.Example.COM", "example.com"},
      {"example.com...", "example.com"},
      {" www.example.com. ", "example.com"},
      {"...", std::nullopt},
      {"", std::nullopt},
      {"\u00c9COLE.fr", "\u00e9cole.fr"},
      {"www.", "www"},  // the trailing dot goes first
      {"wwwx.test", "wwwx.test"},
  };
  for (const auto& [host, normalized] : cases) EXPECT_EQ(normalize_host(host), normalized) << host;
}

TEST(HostRules, RegistrableDomain) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://shop.example.co.uk/", "example.co.uk"},
      {"https://a.b.c.example.com.au", "example.com.au"},
      {"https://a.b.c.example.co.kr", "example.co.kr"},
      {"https://www.example.com", "example.com"},
      {"https://example.com", "example.com"},
      {"https://alice.github.io/blog", "alice.github.io"},
      {"https://shop.alice.netlify.app", "alice.netlify.app"},
      {"https://b\u00fccher.example.de", "example.de"},
      // Without a registrable domain the host is its own site.
      {"https://localhost", "localhost"},
      {"https://co.uk", "co.uk"},
      {"https://www.co.uk", "co.uk"},
      {"https://github.io", "github.io"},
      {"http://192.168.1.10:8080/", "192.168.1.10"},
      {"http://[::1]/", "[::1]"},
      {"https://x.gov.uk", "x.gov.uk"},
      {"", std::nullopt},
      {"https://", std::nullopt},
  };
  for (const auto& [address, domain] : cases) {
    EXPECT_EQ(registrable_domain(address), domain) << address;
  }
}

}  // namespace
}  // namespace tov::kofra
