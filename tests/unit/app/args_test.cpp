/*
 * Checks how the readers of Args accept, refuse or report as absent the values of a JSON argument
 * object. Refusals are mostly compared by their whole message, so a change of wording in Args
 * needs the same change here. A reader's result is true when the read succeeded; the optional
 * readers put an optional inside it, so success and presence are tested separately.
 */
#include "core/args.h"

#include <gtest/gtest.h>

namespace tov {
namespace {

struct ReadCase {
  const char* args;
  const char* expected;  // empty: accepted
};

// Folds both outcomes into one string so a table row needs a single comparison. The number that
// was read is not checked, only that it was accepted.
std::string u64_error(const char* args) {
  auto r = Args("move_tab", Json::parse(args)).u64("index");
  return r ? "" : r.message();
}

TEST(ArgsTest, UnsignedIntegerReader) {
  // The second row is the largest u64, 2^64 - 1. One more no longer fits an integer and is parsed
  // as floating point, which is why its message speaks of a type and not of a value. An array has
  // no keys, so it reads as a missing key.
  const ReadCase cases[] = {
      {R"({"index": 3})", ""},
      {R"({"index": 18446744073709551615})", ""},
      {R"({})", "invalid args `index` for command `move_tab`: command move_tab missing required key index"},
      {R"([])", "invalid args `index` for command `move_tab`: command move_tab missing required key index"},
      {R"({"index": -1})", "invalid args `index` for command `move_tab`: invalid value: integer `-1`, expected u64"},
      {R"({"index": 2.5})", "invalid args `index` for command `move_tab`: invalid type: floating point `2.5`, expected u64"},
      {R"({"index": 18446744073709551616})", "invalid args `index` for command `move_tab`: invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {R"({"index": "3"})", "invalid args `index` for command `move_tab`: invalid type: string \"3\", expected u64"},
      {R"({"index": null})", "invalid args `index` for command `move_tab`: invalid type: null, expected u64"},
      {R"({"index": true})", "invalid args `index` for command `move_tab`: invalid type: boolean `true`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(u64_error(c.args), c.expected) << c.args;
}

TEST(ArgsTest, OptionalNumberTakesAbsentAndNullAsNone) {
  // An array or a plain string has no keys either, and here that means none, not an error.
  for (const char* args : {R"({})", R"({"folder": null})", R"([1])", R"("x")"}) {
    auto r = Args("add_bookmark", Json::parse(args)).u64_or_none("folder");
    ASSERT_TRUE(r) << args;
    EXPECT_FALSE(r->has_value()) << args;
  }
  auto seven = Args("add_bookmark", Json::parse(R"({"folder": 7})")).u64_or_none("folder");
  ASSERT_TRUE(seven);
  // The first star opens the result, the second the optional.
  EXPECT_EQ(**seven, 7u);
  // A key that is present with an unfit value is refused, never taken as none.
  for (const char* args : {R"({"folder": -1})", R"({"folder": 2.5})", R"({"folder": "7"})",
                           R"({"folder": true})", R"({"folder": 1e30})"}) {
    EXPECT_FALSE(Args("add_bookmark", Json::parse(args)).u64_or_none("folder")) << args;
  }
}

TEST(ArgsTest, BytesPayloadIsRefusedEvenForOptionalKeys) {
  // The JSON is null, which would otherwise read as an absent key; the bytes flag has to win over
  // that.
  Args args("add_bookmark", Json(), /*bytes_payload=*/true);
  auto r = args.u64_or_none("folder");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(),
            "invalid args `folder` for command `add_bookmark`: command add_bookmark expected a "
            "value for key folder but the IPC call used a bytes payload");
}

TEST(ArgsTest, TextOrNone) {
  // One star leaves the optional, so this checks for none and not for a failed read.
  EXPECT_FALSE(*Args("set_homepage", Json::parse(R"({"homepage": null})")).text_or_none("homepage"));
  EXPECT_EQ(**Args("set_homepage", Json::parse(R"({"homepage": "a"})")).text_or_none("homepage"),
            "a");
  auto bad = Args("set_homepage", Json::parse(R"({"homepage": 5})")).text_or_none("homepage");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(),
            "invalid args `homepage` for command `set_homepage`: invalid type: integer `5`, "
            "expected a string");
}

TEST(ArgsTest, U32AndChoiceAndFlag) {
  EXPECT_TRUE(Args("v", Json::parse(R"({"minutes": 4294967295})")).u32("minutes"));
  // One above 2^32 - 1 is still an integer to the parser, so the message names an invalid value,
  // unlike the overflow of u64.
  EXPECT_EQ(Args("v", Json::parse(R"({"minutes": 4294967296})")).u32("minutes").message(),
            "invalid args `minutes` for command `v`: invalid value: integer `4294967296`, "
            "expected u32");
  EXPECT_EQ(*Args("z", Json::parse(R"({"direction": "in"})")).choice("direction", {"in", "out"}),
            "in");
  EXPECT_EQ(Args("z", Json::parse(R"({"direction": "up"})")).choice("direction", {"in", "out"})
                .message(),
            "invalid args `direction` for command `z`: unknown variant `up`, expected one of "
            "`in`, `out`");
  // This tests the result, not the flag: the text "true" is refused, not converted.
  EXPECT_FALSE(Args("s", Json::parse(R"({"show": "true"})")).flag("show"));
  // An integer is accepted where a number is wanted and compares equal to 12.0.
  EXPECT_TRUE(*Args("s", Json::parse(R"({"height": 12})")).number("height") == 12.0);
}

}  // namespace
}  // namespace tov
