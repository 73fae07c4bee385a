/*
 * Checks the path from typed text to a page and back. Text goes through strip_internal_scheme and
 * resolve_address, whose variant result describe flattens for table comparison; address_to_target
 * then combines that result with a search prefix to give an optional tab target, and target_to_url
 * and target_title turn a target back into text. The tests share nothing but a constant prefix, so
 * their order does not matter. The last test feeds parse_url directly with addresses that are hard
 * to serialize.
 */
#include "browser/model/address_resolver.h"
#include "browser/model/web_address.h"
#include "browser/model/search_engines.h"

#include <gtest/gtest.h>

namespace tov::browser {
namespace {

// The encoded query is appended directly, so a prefix has to end where the query value begins.
constexpr std::string_view kGoogle = "https://www.google.com/search?q=";

TEST(StripInternalScheme, AcceptsEveryFormAndCase) {
  struct Case {
    std::string_view input;
    std::optional<std::string_view> rest;
  };
  // An empty rest and no rest are different answers: "tovrelin:" is the scheme with nothing after
  // it, while "tovrelin" is no scheme at all. A colon alone is enough, so "tovrelin:/x" keeps its
  // slash and yields "/x", but a single slash without a colon is refused.
  const Case cases[] = {
      {"tovrelin://history", "history"},
      {"tovrelin:history", "history"},
      {"tovrelin//history", "history"},
      {"TOVRELIN://history", "history"},
      {"ToVrElIn:history", "history"},
      {"tovrelin:", ""},
      {"tovrelin//", ""},
      {"tovrelin:/x", "/x"},
      {"tovrelin", std::nullopt},
      {"tovrelinhistory", std::nullopt},
      {"tovreli://x", std::nullopt},
      {"", std::nullopt},
      {"tovrelin/x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_internal_scheme(c.input), c.rest) << c.input;
  }
}

// The hex escape in the input ends at the slash, which is not a hex digit, so byte nine is 0x80
// alone. A digit or a letter from a to f placed there would be swallowed by the escape.
TEST(StripInternalScheme, RefusesWhenByteNineContinuesACharacter) {
  // "tovrelin" followed by the second byte of a two-byte character is not a scheme boundary.
  EXPECT_EQ(strip_internal_scheme("tovrelin\x80//x"), std::nullopt);
}

// Gives each kind its own leading word, so one table of strings can check both the alternative and
// its payload. A not-found target with an empty route yields "notfound " with its trailing space,
// which the table relies on.
std::string describe(const ResolvedAddress& a) {
  if (auto* w = std::get_if<ResolvedWeb>(&a)) return "web " + w->url;
  if (auto* s = std::get_if<ResolvedSearch>(&a)) return "search " + s->text;
  if (auto* i = std::get_if<InternalTarget>(&a))
    return "internal " + std::string(route_word(i->route));
  if (auto* n = std::get_if<NotFoundTarget>(&a)) return "notfound " + n->route;
  return "empty";
}

TEST(ResolveAddress, Table) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"  tovrelin://History/extra?x#y  ", "internal history"},
      {"tovrelin//newtab", "internal newtab"},
      {"TOVRELIN:settings", "internal settings"},
      {"tovrelin://whatsnew#top", "internal whatsnew"},
      {"tovrelin://viewsource?x", "internal viewsource"},
      {"tovrelin://account", "internal account"},
      {"tovrelin://nowhere", "notfound nowhere"},
      {"tovrelin://NoWhere/x", "notfound nowhere"},
      {"tovrelin://", "notfound "},
      {"tovrelin:", "notfound "},
      {"example.com", "web https://example.com/"},
      {"Example.COM/Path", "web https://example.com/Path"},
      {"example.com/a path", "search example.com/a path"},
      {"intranet", "search intranet"},
      {"http://intranet", "web http://intranet/"},
      {"https://example.com:443/x", "web https://example.com/x"},
      {"http://127.0.0.2:8080/page", "web http://127.0.0.2:8080/page"},
      {"three word search", "search three word search"},
      {"\u00a0 spaced.example \u3000", "web https://spaced.example/"},
      {"", "empty"},
      {"    ", "empty"},
      {"\t\n", "empty"},
      {"1.5", "web https://1.0.0.5/"},
      {"0x7f.1", "web https://127.0.0.1/"},
      {"1.2.3.999", "search 1.2.3.999"},
      {"b\u00fccher.example", "web https://xn--bcher-kva.example/"},
      {"exa<mple.com", "search exa<mple.com"},
      {"https://", "search https://"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(resolve_address(c.input)), c.expected) << "input: " << c.input;
  }
}

TEST(ResolveAddress, UpperCaseHttpPrefixTakesTheDotRoad) {
  // Not the http road (case-sensitive); "https://" is put in front and the parser decides:
  // it reads "HTTP" as the host and an empty port.
  auto resolved = resolve_address("HTTP://example.com");
  // This must be fatal: std::get in the next check throws if another alternative is held.
  ASSERT_TRUE(std::holds_alternative<ResolvedWeb>(resolved)) << describe(resolved);
  // With a start position of 0, rfind can match only at the beginning, so 0 means "starts with"
  // and anything else is npos.
  EXPECT_EQ(std::get<ResolvedWeb>(resolved).url.rfind("https://http", 0), 0u);
}

TEST(SearchUrl, EncodesByteByByte) {
  EXPECT_EQ(encode_search_query("a+b=c"), "a%2Bb%3Dc");
  EXPECT_EQ(encode_search_query("~user_name-1.0"), "~user_name-1.0");
  // Two UTF-8 bytes make up this one character, and each becomes its own escape.
  EXPECT_EQ(encode_search_query("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(encode_search_query("a b/c?d#e&f"), "a%20b%2Fc%3Fd%23e%26f");
  EXPECT_EQ(search_url("three word search", kGoogle),
            "https://www.google.com/search?q=three%20word%20search");
}

TEST(SearchUrl, EachEngineHasItsPathAndQuery) {
  using store::SearchEngine;
  EXPECT_EQ(search_url("a b", search_prefix(SearchEngine::Google)),
            "https://www.google.com/search?q=a%20b");
  EXPECT_EQ(search_url("a b", search_prefix(SearchEngine::DuckDuckGo)),
            "https://duckduckgo.com/?q=a%20b");
  EXPECT_EQ(search_url("a b", search_prefix(SearchEngine::Bing)),
            "https://www.bing.com/search?q=a%20b");
  EXPECT_EQ(search_url("a b", search_prefix(SearchEngine::Brave)),
            "https://search.brave.com/search?q=a%20b");
}

TEST(AddressToTarget, SearchesAndEmpties) {
  // A search result carries only its text until this step, where the prefix turns it into a web
  // address. Blank input gives no target at all, so callers have to handle nullopt.
  EXPECT_EQ(address_to_target(resolve_address("three word search"), kGoogle),
            TabTarget(WebTarget{"https://www.google.com/search?q=three%20word%20search"}));
  EXPECT_EQ(address_to_target(resolve_address("https://duckduckgo.com/?q=x"), kGoogle),
            TabTarget(WebTarget{"https://duckduckgo.com/?q=x"}));
  EXPECT_EQ(address_to_target(resolve_address("tovrelin//history"), kGoogle),
            TabTarget(InternalTarget{InternalRoute::History}));
  EXPECT_EQ(address_to_target(resolve_address("tovrelin//zz"), kGoogle),
            TabTarget(NotFoundTarget{"zz"}));
  EXPECT_EQ(address_to_target(resolve_address(" "), kGoogle), std::nullopt);
}

TEST(TargetText, UrlsAndTitles) {
  EXPECT_EQ(target_to_url(NotFoundTarget{"nowhere"}), "tovrelin//nowhere");
  EXPECT_EQ(target_title(NotFoundTarget{"nowhere"}), "Page not found");
  EXPECT_EQ(target_to_url(FailedTarget{"https://x.example/", LoadFailure::Offline}),
            "https://x.example/");
  EXPECT_EQ(target_title(FailedTarget{"https://x.example/", LoadFailure::Offline}),
            "Could not load");
  // A web target has no fixed title, unlike internal, missing and failed pages.
  EXPECT_EQ(target_title(WebTarget{"https://x.example/"}), std::nullopt);
  const std::pair<InternalRoute, std::string_view> titles[] = {
      {InternalRoute::NewTab, "New Tab"},         {InternalRoute::History, "History"},
      {InternalRoute::Bookmarks, "Bookmarks"},    {InternalRoute::Downloads, "Downloads"},
      {InternalRoute::Settings, "Settings"},      {InternalRoute::Account, "Kestrany ID"},
      {InternalRoute::ViewSource, "Page Source"}, {InternalRoute::WhatsNew, "What's New"},
  };
  for (const auto& [route, title] : titles) {
    EXPECT_EQ(target_title(InternalTarget{route}), std::string(title));
    // The displayed form resolves back to the same page.
    const std::string shown = target_to_url(InternalTarget{route});
    EXPECT_EQ(shown, "tovrelin//" + std::string(route_word(route)));
    EXPECT_EQ(resolve_address(shown), ResolvedAddress(InternalTarget{route}));
  }
}

}  // namespace
}  // namespace tov::browser

namespace tov::browser {
namespace {

// Addresses GLib reads but cannot write back (a host before a path that does not start at
// "/") are refused instead of crashing the reader; found by fuzzing a vault item's addresses.
TEST(ParseUrl, AddressesThatCannotBeWrittenBackAreRefused) {
  for (const char* text : {"http:/:[/[::1]/", "foo://host:1[/x"}) {
    // Only the return from the call matters in this loop, so the result is discarded; the refusal
    // itself is checked below for the first address.
    EXPECT_NO_FATAL_FAILURE((void)parse_url(text)) << text;
  }
  EXPECT_FALSE(parse_url("http:/:[/[::1]/"));
  auto fine = parse_url("http://example.com/a");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->serialized, "http://example.com/a");
}

}  // namespace
}  // namespace tov::browser
