/*
 * Pins down how version texts are parsed, written back, ordered and assigned to a channel. Each
 * test turns text into a Version first, through parse_version directly or through the helper v,
 * and then looks at the normalised text, the sign of a comparison or the channel.
 */
#include "update/release_version.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tov::update {
namespace {

// A bad text is recorded as a failure and yields a default Version, because a fatal ASSERT cannot
// be used in a function that returns a value.
Version v(const std::string& text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Version{};
}

TEST(ReleaseVersion, ReadingAndWritingNormalises) {
  struct Case {
    std::string text;
    std::string written;  // empty: refused
  };
  // The build part is cut at the plus, so the hyphen in +x-y starts no pre-release, and
  // 1.2.3-+meta is left with an empty one and refused. Numbers must fit 64 bits:
  // 18446744073709551615 is the largest.
  const Case cases[] = {
      {" V2.0.0 ", "2.0.0"},
      {"v2.0.0-beta+build.7", "2.0.0-beta"},
      {"\u00a0v01.2.3+build.7", "1.2.3"},
      {"1.2.3+x-y", "1.2.3"},
      {"1.2.3-rc-1", "1.2.3-rc-1"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"18446744073709551616.0.0", ""},
      {"1.2", ""},
      {"1.2.3.4", ""},
      {"1.2.3-", ""},
      {"1.2.3-+meta", ""},
      {"vv1.2.3", ""},
      {"1.-2.3", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_version(c.text);
    if (c.written.empty()) {
      EXPECT_FALSE(parsed) << c.text;
      if (!parsed) {
        EXPECT_EQ(parsed.message(), "`" + c.text + "` is not a version this browser understands");
      }
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(version_text(*parsed), c.written) << c.text;
    }
  }
}

TEST(ReleaseVersion, PrecedenceOrder) {
  const std::vector<std::string> increasing = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
  // Neighbours are compared in both directions, so the list must stay strictly increasing.
  for (std::size_t i = 0; i + 1 < increasing.size(); ++i) {
    EXPECT_TRUE(compare_release_versions(v(increasing[i]), v(increasing[i + 1])) < 0)
        << increasing[i] << " < " << increasing[i + 1];
    EXPECT_TRUE(compare_release_versions(v(increasing[i + 1]), v(increasing[i])) > 0);
  }
  // Numeric parts compare as numbers: 12 beats 9, though as text it would sort first.
  EXPECT_TRUE(compare_release_versions(v("1.0.0-preview.12"), v("1.0.0-preview.9")) > 0);
  EXPECT_TRUE(compare_release_versions(v("1.0.0-preview.12"), v("1.0.0-preview.12.1")) < 0);
  EXPECT_TRUE(compare_release_versions(v("1.0.0-rc.07"), v("1.0.0-rc.7")) == 0);
  // An empty part ranks equal to 0.
  EXPECT_TRUE(compare_release_versions(v("1.0.0-rc..1"), v("1.0.0-rc.0.1")) == 0);
  // This part has 24 digits, too many for 64 bits, and must still compare by size.
  EXPECT_TRUE(compare_release_versions(v("1.0.0-rc.100000000000000000000001"), v("1.0.0-rc.99")) > 0);
  // Equal rank is not identity: same_release tells 07 from 7.
  EXPECT_FALSE(same_release(v("1.0.0-rc.07"), v("1.0.0-rc.7")));
}

TEST(ReleaseVersion, Channels) {
  using store::UpdateChannel;
  // The match is case-sensitive: exp gives Experimental, while Exp.1 and ex end up as Preview.
  const std::pair<std::string, UpdateChannel> cases[] = {
      {"1.0.0", UpdateChannel::Stable},
      {"2.0.0-exp", UpdateChannel::Experimental},
      {"1.0.0-experimental.3", UpdateChannel::Experimental},
      {"2.0.0-ex", UpdateChannel::Preview},
      {"2.0.0-Exp.1", UpdateChannel::Preview},
      {"1.0.0-preview.12", UpdateChannel::Preview},
  };
  for (const auto& [text, channel] : cases) EXPECT_EQ(version_channel(v(text)), channel) << text;
}

}  // namespace
}  // namespace tov::update
