// UTF-8, versions, hashing and the clock.

#include <gtest/gtest.h>

#include <ostream>

#include "base/clock.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "base/version.h"

namespace tov {
namespace {

TEST(Utf8, Validation) {
  EXPECT_TRUE(utf8_is_valid(""));
  EXPECT_TRUE(utf8_is_valid("h\xC3\xA9llo \xF0\x9F\x98\x80"));
  // The explicit length keeps the NUL inside the view; built from the literal alone, it would end
  // after `a`.
  EXPECT_TRUE(utf8_is_valid(std::string_view("a\0b", 3)));
  // C3 opens a two-byte sequence, but 28 is not a continuation byte.
  EXPECT_FALSE(utf8_is_valid("\xC3\x28"));
  EXPECT_FALSE(utf8_is_valid("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(utf8_is_valid("\xF0\x9F\x98"));  // cut short
}

TEST(Utf8, LossyReplacesOnlyBadBytes) {
  EXPECT_EQ(utf8_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
  // The literal is split because a hex escape takes every hex digit that follows: "\xFFb" would be
  // read as one oversized escape.
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Whatever the damage, here a sequence cut short and a stray lead byte, the result must itself
  // be valid UTF-8.
  EXPECT_TRUE(utf8_is_valid(utf8_lossy("\xF0\x9F\x98 x \xC0")));
}

TEST(Utf8, TakeCharsCountsScalarValues) {
  EXPECT_EQ(take_chars("abc", 5), "abc");
  EXPECT_EQ(take_chars("abc", 0), "");
  // Counting is by scalar value, not by byte: this text has 5 bytes but 3 characters, and taking 2
  // keeps the first 3 bytes without splitting a sequence.
  EXPECT_EQ(take_chars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
  EXPECT_EQ(take_chars("\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_length("\xC3\xA9t\xC3\xA9"), 3u);
}

TEST(Utf8, Trim) {
  EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
  EXPECT_EQ(trim_white_space("\xE2\x80\x83x\xC2\xA0"), "x");  // em space, no-break space
  EXPECT_EQ(trim_white_space("   "), "");
}

struct VersionCase {
  const char* text;
  bool accepted;
  const char* written;
};
void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.text));
}

class ParseVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ParseVersion, Table) {
  const auto& c = GetParam();
  auto v = parse_version(c.text);
  // Has to be an ASSERT: the branches below read either the value or the message, according to
  // v.ok().
  ASSERT_EQ(v.ok(), c.accepted) << c.text;
  if (v.ok()) {
    EXPECT_EQ(version_text(*v), c.written);
  } else {
    EXPECT_EQ(v.message(),
              "`" + std::string(c.text) + "` is not a version this browser understands");
  }
}

// Accepted text is normalised: outer white space, a single `v` or `V`, leading zeros and the `+`
// build part are dropped, while the pre-release part stays. Only the first hyphen separates, so
// `a-b` survives whole. Each number must fit in 64 bits, which makes 2^64 - 1 the last accepted
// value.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseVersion,
    ::testing::Values(VersionCase{"1.0.0", true, "1.0.0"},
                      VersionCase{"1.0.0-preview.12", true, "1.0.0-preview.12"},
                      VersionCase{" v1.2.3 ", true, "1.2.3"}, VersionCase{"V1.2.3", true, "1.2.3"},
                      VersionCase{"1.2.3+build.5", true, "1.2.3"},
                      VersionCase{"1.2.3-rc.1+b-7", true, "1.2.3-rc.1"},
                      VersionCase{"1.2.3-a-b", true, "1.2.3-a-b"},
                      VersionCase{"01.002.3", true, "1.2.3"},
                      VersionCase{"18446744073709551615.0.0", true, "18446744073709551615.0.0"},
                      VersionCase{"18446744073709551616.0.0", false, ""},
                      VersionCase{"1.2", false, ""}, VersionCase{"1.2.3.4", false, ""},
                      VersionCase{"1..3", false, ""}, VersionCase{"1.2.3-", false, ""},
                      VersionCase{"vv1.2.3", false, ""}, VersionCase{"1.2.x", false, ""},
                      VersionCase{"+1.2.3", false, ""}, VersionCase{"1.2.-3", false, ""},
                      VersionCase{"", false, ""}));

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Clock, NowIsAfter2020) {
  // The bound is the start of 2020 in milliseconds since the Unix epoch. A clock that counted
  // seconds would fall far below it.
  EXPECT_GT(now_ms(), 1577836800000ull);
}

}  // namespace
}  // namespace tov
