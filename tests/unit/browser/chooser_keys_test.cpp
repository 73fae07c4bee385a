// The login chooser's keys: it opens with no entry highlighted, so Down, Return picks the first
// login and Return alone is the page's; k Downs pick the k-th login; Up from none comes to the
// last; an entry the pointer passed over picks only once the chooser takes choices.
#include "browser/common/chooser_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tov::browser {
namespace {

struct Case {
  std::string name;
  std::size_t entries;
  std::vector<ChooserKey> keys;
  bool armed;
  ChooserStep last;
  std::optional<std::size_t> highlighted;
};

TEST(ChooserKeys, OpensWithNoneHighlightedAndEachKeyDoesItsOwnStep) {
  using K = ChooserKey;
  using S = ChooserStep;
  const std::vector<Case> cases = {
      {"nothing pressed yet", 5, {}, true, S::Moved, std::nullopt},
      {"Return with none highlighted is the page's", 5, {K::Return}, true, S::ToPage, std::nullopt},
      {"Down comes to the first", 5, {K::Down}, true, S::Moved, 0},
      {"Down, Return picks the first", 5, {K::Down, K::Return}, true, S::Picked, 0},
      {"Down twice, Return picks the second", 5, {K::Down, K::Down, K::Return}, true, S::Picked, 1},
      {"Down five times comes to the fifth of five", 5, {K::Down, K::Down, K::Down, K::Down, K::Down},
       true, S::Moved, 4},
      {"a sixth Down goes round to the first", 5,
       {K::Down, K::Down, K::Down, K::Down, K::Down, K::Down}, true, S::Moved, 0},
      {"Up from none comes to the last", 5, {K::Up}, true, S::Moved, 4},
      {"Up from the first goes round to the last", 5, {K::Down, K::Up}, true, S::Moved, 4},
      {"Down, Up on one login stays on it", 1, {K::Down, K::Up}, true, S::Moved, 0},
      {"a key-made highlight picks before the chooser takes clicks", 1, {K::Down, K::Return}, false,
       S::Picked, 0},
      {"Escape closes", 2, {K::Down, K::Escape}, true, S::Closed, 0},
      {"a typed key goes to the page", 2, {K::Down, K::Other}, true, S::ToPage, 0},
      {"no entries: Down highlights nothing, Return is the page's", 0, {K::Down, K::Return}, true,
       S::ToPage, std::nullopt},
  };
  for (const Case& c : cases) {
    ChooserKeys keys(c.entries);
    ChooserStep last = ChooserStep::Moved;
    for (ChooserKey key : c.keys) last = keys.press(key, c.armed);
    EXPECT_EQ(last, c.last) << c.name;
    EXPECT_EQ(keys.highlighted(), c.highlighted) << c.name;
  }
}

TEST(ChooserKeys, AnEntryThePointerPassedOverPicksOnlyOnceArmed) {
  ChooserKeys keys(3);
  keys.point(2);
  EXPECT_EQ(keys.highlighted_by(), HighlightBy::Pointer);
  EXPECT_EQ(keys.press(ChooserKey::Return, false), ChooserStep::Held);
  EXPECT_EQ(keys.press(ChooserKey::Return, true), ChooserStep::Picked);
  EXPECT_EQ(keys.highlighted(), std::optional<std::size_t>(2));
  // The user's key from there moves on from it, and is the user's own.
  EXPECT_EQ(keys.press(ChooserKey::Down, false), ChooserStep::Moved);
  EXPECT_EQ(keys.highlighted(), std::optional<std::size_t>(0));
  EXPECT_EQ(keys.press(ChooserKey::Return, false), ChooserStep::Picked);
  // Off the entries: none highlighted again, and Return is the page's.
  keys.point(std::nullopt);
  EXPECT_EQ(keys.press(ChooserKey::Return, true), ChooserStep::ToPage);
  keys.point(7);
  EXPECT_EQ(keys.highlighted(), std::nullopt);
}

}  // namespace
}  // namespace tov::browser
