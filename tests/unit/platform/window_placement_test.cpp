/*
 * Checks where a new window opens relative to an existing one, using plain rectangles and no
 * display.
 */
#include "platform/windows/window_placement.h"

#include <gtest/gtest.h>

namespace tov::platform {
namespace {

TEST(CascadeBeside, OpensBesideTheAnchorInsideTheScreen) {
  const Frame screen{0, 0, 1400, 900};
  const Frame second_screen{1400, 0, 1920, 1080};
  struct Case {
    const char* what;
    Frame anchor;
    int width;
    int height;
    Frame area;
    Frame expected;
  };
  // The usual step is 32 right and down: 100, 50 becomes 132, 82. From 280 that would end at 280 +
  // 32 + 1100 = 1412, past 1400, so the step goes back to 248. The size asked for is kept even
  // when it exceeds the screen. Positions are counted across both screens, so the second one
  // starts at 1400.
  const Case cases[] = {
      {"at the screen's corner", {0, 0, 1100, 720}, 1100, 720, screen, {32, 32, 1100, 720}},
      {"a popup beside its opener", {100, 50, 1100, 720}, 420, 320, screen, {132, 82, 420, 320}},
      {"near the right and bottom edges: up and left",
       {280, 160, 1100, 720},
       1100,
       720,
       screen,
       {248, 128, 1100, 720}},
      {"from a maximized window", {0, 0, 1400, 900}, 1100, 720, screen, {32, 32, 1100, 720}},
      {"larger than the screen: its corner",
       {0, 0, 1400, 900},
       1600,
       1000,
       screen,
       {0, 0, 1600, 1000}},
      {"an anchor partly off the screen is brought back",
       {-300, -40, 1100, 720},
       1100,
       720,
       screen,
       {0, 0, 1100, 720}},
      {"on the anchor's own screen",
       {1500, 100, 1100, 720},
       1100,
       720,
       second_screen,
       {1532, 132, 1100, 720}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cascade_beside(c.anchor, c.width, c.height, c.area), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tov::platform
