/*
 * Pins down the strict JSON parser and the object reader built on it. Tables of input text run
 * through parse_strict_json, and each refusal must carry a fragment of the expected message. The
 * reader tests first parse a document, then hand its value to JsonObjectReader, whose getters
 * return plain values. Faults are not returned by the getters but collect in the reader, so a test
 * calls getters first and asks ok() or finish() afterwards.
 */
#include "base/strict_json.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace tov {
namespace {

struct ParseCase {
  const char* text;
  bool accepted;
  const char* error_part;  // a fragment the error must contain
};
// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ParseCase. Going through PrintToString escapes newlines and raw bytes, which keeps failure
// output readable for rows holding invalid UTF-8.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.text));
}

class ParseStrict : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseStrict, AcceptsOrRefuses) {
  const auto& c = GetParam();
  auto result = parse_strict_json(c.text);
  EXPECT_EQ(result.ok(), c.accepted) << c.text;
  // The message is read only when the parse really failed. A row that was wrongly accepted has
  // already been reported by the check above.
  if (!c.accepted && !result.ok()) {
    EXPECT_NE(result.message().find(c.error_part), std::string::npos) << result.message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseStrict,
    ::testing::Values(ParseCase{R"({"a":1})", true, ""},
                      ParseCase{" \n{\"a\":[1,2,{\"b\":null}]}\t\r\n ", true, ""},
                      ParseCase{R"({"a":1,"a":1})", false, "duplicate key `a` at line 1"},
                      ParseCase{"{\"x\":{\n\"b\":1,\n\"b\":2}}", false, "at line 3"},
                      ParseCase{R"([{"a":1},{"a":1}])", true, ""},  // same key, two objects
                      ParseCase{R"({"a":1} x)", false, "line 1"},
                      ParseCase{R"({"a":1}{})", false, ""},
                      ParseCase{"\xEF\xBB\xBF{}", false, "byte-order mark"},
                      ParseCase{"{\"a\":\"\xC3\x28\"}", false, "UTF-8"}, ParseCase{"", false, ""},
                      ParseCase{"{\"a\":1e400}", false, ""},
                      ParseCase{"{\"a\":tru}", false, "line 1"}));

TEST(ParseStrict, RefusesNestingBeyondTheBound) {
  // 300 nested arrays are well-formed JSON, so only the depth bound can refuse them. The default
  // bound lies below 300, and passing 400 as the second argument lets the same text through.
  std::string deep(300, '[');
  deep += std::string(300, ']');
  auto result = parse_strict_json(deep);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.message().find("nesting deeper"), std::string::npos);
  EXPECT_TRUE(parse_strict_json(deep, 400).ok());
}

TEST(ParseStrict, KeepsNumberKinds) {
  auto value = parse_strict_json(
      R"({"max":18446744073709551615,"over":18446744073709551616,"neg":-1,"f":1.5})");
  ASSERT_TRUE(value.ok()) << value.message();
  // 18446744073709551615 is 2^64 - 1, the largest value that stays an exact unsigned integer. One
  // more no longer fits and is kept as a floating-point number, which is how the reader can later
  // refuse it.
  EXPECT_TRUE((*value)["max"].is_number_unsigned());
  EXPECT_EQ((*value)["max"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE((*value)["over"].is_number_float());
  EXPECT_TRUE((*value)["neg"].is_number_integer());
}

struct U64Case {
  const char* value;
  bool accepted;
  std::uint64_t expected;
};
void PrintTo(const U64Case& c, std::ostream* os) {
  *os << c.value;
}

class ReaderU64 : public ::testing::TestWithParam<U64Case> {};

TEST_P(ReaderU64, FileIntegerRules) {
  const auto& c = GetParam();
  // The row's text is pasted in as raw JSON, so `42` becomes {"n":42}. A row that wants a string
  // brings its own quotes.
  auto doc = parse_strict_json(std::string(R"({"n":)") + c.value + "}");
  ASSERT_TRUE(doc.ok()) << doc.message();
  JsonObjectReader reader(*doc);
  // u64() hands back a value even when the member is unusable, so the verdict comes from
  // reader.ok(), and n is compared for accepted rows only.
  auto n = reader.u64("n");
  EXPECT_EQ(reader.ok(), c.accepted) << c.value;
  if (c.accepted) {
    EXPECT_EQ(n, c.expected);
  }
}

// The kind of number decides, not its value: 1.0 and 1e2 are whole but written as floating point,
// so they are refused like 1.5. 2^64 is refused because the parser has already turned it into a
// float.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderU64,
    ::testing::Values(U64Case{"0", true, 0}, U64Case{"42", true, 42},
                      U64Case{"18446744073709551615", true, 18446744073709551615ull},
                      U64Case{"18446744073709551616", false, 0}, U64Case{"-5", false, 0},
                      U64Case{"1.5", false, 0}, U64Case{"1.0", false, 0}, U64Case{"1e2", false, 0},
                      U64Case{"\"3\"", false, 0}, U64Case{"null", false, 0},
                      U64Case{"true", false, 0}));

TEST(JsonObjectReader, RequiredOptionalAndUnknownMembers) {
  auto doc = parse_strict_json(
      R"({"name":"x","extra":{"anything":[1,2]},"maybe":null,"count":3,"on":true})");
  ASSERT_TRUE(doc.ok());
  JsonObjectReader reader(*doc);
  EXPECT_EQ(reader.text("name"), "x");
  // An optional member that is null reads the same as one that is absent, and neither counts as a
  // fault.
  EXPECT_EQ(reader.optional_text("maybe"), std::nullopt);
  EXPECT_EQ(reader.optional_text("absent"), std::nullopt);
  EXPECT_EQ(reader.text_or("absent", "dflt"), "dflt");
  EXPECT_EQ(reader.u64_or("count", 9), 3u);
  EXPECT_EQ(reader.optional_u64("absent2"), std::nullopt);
  EXPECT_TRUE(reader.flag("on"));
  // `extra` was never asked for, yet finish() succeeds: unknown members are tolerated.
  EXPECT_TRUE(reader.finish().ok());
}

TEST(JsonObjectReader, KeepsTheFirstFaultWithItsPath) {
  auto doc = parse_strict_json(R"({"title":null,"when":-1})");
  ASSERT_TRUE(doc.ok());
  // The second argument is the path of this object within a larger document. It is put before the
  // member name, giving `entries[2].title`.
  JsonObjectReader reader(*doc, "entries[2]");
  // Three faults in a row: a null, a negative number and a missing member. The reader keeps the
  // first, so later getters can be called without checking after each one.
  reader.text("title");
  reader.u64("when");
  reader.text("missing");
  auto status = reader.finish();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "invalid type: null, expected a string at `entries[2].title`");
}

TEST(JsonObjectReader, MissingRequiredAndNonObject) {
  auto doc = parse_strict_json(R"({"a":1})");
  JsonObjectReader reader(*doc);
  reader.text("url");
  EXPECT_EQ(reader.finish().message(), "missing field `url`");

  // A value that is not an object is a fault from construction on, before any getter runs.
  JsonObjectReader not_object(Json::array());
  EXPECT_FALSE(not_object.ok());
}

TEST(JsonObjectReader, Choices) {
  enum class Engine { Google, Bing };
  auto doc = parse_strict_json(R"({"a":"bing","b":"Bing","c":5})");
  JsonObjectReader ok_reader(*doc);
  EXPECT_EQ(ok_reader.choice_or<Engine>("a", {{"google", Engine::Google}, {"bing", Engine::Bing}},
                                        Engine::Google),
            Engine::Bing);
  // An absent key yields the fallback without a fault. The fallback here differs from the one
  // above, so a fixed result could not pass both checks.
  EXPECT_EQ(
      ok_reader.choice_or("zz", {{"google", Engine::Google}, {"bing", Engine::Bing}}, Engine::Bing),
      Engine::Bing);
  EXPECT_TRUE(ok_reader.ok());
  // Names match by exact case, so "Bing" is refused, as is a number. Each key gets a new reader
  // because a fault stays in the reader and would hide the result for the next key.
  for (const char* key : {"b", "c"}) {
    JsonObjectReader reader(*doc);
    reader.choice_or<Engine>(key, {{"google", Engine::Google}, {"bing", Engine::Bing}},
                             Engine::Google);
    EXPECT_FALSE(reader.ok()) << key;
  }
}

}  // namespace
}  // namespace tov
