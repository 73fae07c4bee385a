/*
 * Pins down the saved text of window states and the rules that update one entry in memory.
 * Serializing and parsing are checked as a round trip, then parsing alone is given damaged entries
 * and texts that are not objects. The rule tests change an entry in place through record_move and
 * take_state and compare its current and previous position together, since a move has to update
 * both or neither.
 */
#include "platform/windows/window_state.h"

#include <gtest/gtest.h>

#include <array>

namespace tov::platform {
namespace {

TEST(WindowStateFile, WritesEveryKeyInOrderIndentedByTwo) {
  WindowStateMap states;
  // The values are positional, in the order of the keys in the expected text, so reordering the
  // fields of WindowStateEntry would silently shift them.
  states["main"] = WindowStateEntry{1100, 720, -5, 10, 0, 0, false, true, true, false};
  std::string text = serialize_window_state(states);
  EXPECT_EQ(text,
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1100,\n"
            "    \"height\": 720,\n"
            "    \"x\": -5,\n"
            "    \"y\": 10,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(parse_window_state(text), states);
}

TEST(WindowStateFile, KeepsGoodEntriesAndDropsBrokenOnes) {
  // Each broken entry fails for one reason: a negative width, a string where a boolean belongs, an
  // x of 4294967296 (2^32, too big for 32 bits), and missing keys. Only "main" may survive, which
  // shows that a bad entry does not take its neighbours with it.
  const char* text = R"({
    "main": {"width": 1200, "height": 800, "x": 1, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": true, "visible": true, "decorated": false, "fullscreen": false},
    "window-2": {"width": -1, "height": 800, "x": 1, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": true, "visible": true, "decorated": false, "fullscreen": false},
    "setup": {"width": 10, "height": 10, "x": 1, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": "no", "visible": true, "decorated": false, "fullscreen": false},
    "window-3": {"width": 10, "height": 10, "x": 4294967296, "y": 2, "prev_x": 3, "prev_y": 4,
             "maximized": false, "visible": true, "decorated": false, "fullscreen": false},
    "window-4": {"width": 10, "height": 10}
  })";
  auto states = parse_window_state(text);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states["main"].width, 1200u);
  EXPECT_EQ(states["main"].prev_y, 4);
  EXPECT_TRUE(states["main"].maximized);
}

TEST(WindowStateFile, AnythingButAnObjectGivesNothing) {
  // The last text closes its object and then goes on, so a parser that stops at the first complete
  // value would miss the error.
  for (const char* text : {"", "[]", "null", "{", "{\"main\": 1} x"})
    EXPECT_TRUE(parse_window_state(text).empty()) << text;
}

TEST(WindowStateRules, MoveKeepsThePreviousPositionUnlessMinimized) {
  WindowStateEntry e;
  e.x = 10;
  e.y = 20;
  record_move(e, 30, 40, false);
  EXPECT_EQ((std::array{e.x, e.y, e.prev_x, e.prev_y}), (std::array{30, 40, 10, 20}));
  // With the minimized flag set, the coordinates are ignored altogether: 30, 40 stays current and
  // 10, 20 stays previous.
  record_move(e, -32000, -32000, true);
  EXPECT_EQ((std::array{e.x, e.y, e.prev_x, e.prev_y}), (std::array{30, 40, 10, 20}));
}

// A place taken is a move: the place before it becomes the previous one.
TEST(WindowStateRules, TakingStateKeepsGeometryOnlyForANormalWindow) {
  // Expected values are read against the starting entry in the loop, 1100 by 720 at 50, 60 with 1,
  // 2 before it. A normal move to 5, 6 pushes 50, 60 into the previous position, while an
  // unchanged position leaves 1, 2 there. A zero width rejects the whole size, height 900
  // included, but still takes the position.
  struct Case {
    const char* name;
    WindowSnapshot snapshot;
    std::uint32_t width, height;
    std::int32_t x, y, prev_x, prev_y;
    bool maximized;
  } cases[] = {
      {"normal", {1300, 900, 5, 6, false, false}, 1300, 900, 5, 6, 50, 60, false},
      {"normal, not moved", {1300, 900, 50, 60, false, false}, 1300, 900, 50, 60, 1, 2, false},
      {"maximized", {1920, 1080, 0, 0, true, false}, 1100, 720, 50, 60, 1, 2, true},
      {"minimized", {1300, 900, 5, 6, false, true}, 1100, 720, 50, 60, 1, 2, false},
      {"zero size", {0, 900, 5, 6, false, false}, 1100, 720, 5, 6, 50, 60, false},
      {"full screen", {1920, 1080, 0, 0, false, false, true}, 1100, 720, 50, 60, 1, 2, false},
  };
  for (const auto& c : cases) {
    // Built anew for each case, because take_state changes the entry in place.
    WindowStateEntry e{1100, 720, 50, 60, 1, 2, false, true, true, false};
    take_state(e, c.snapshot);
    EXPECT_EQ(e.width, c.width) << c.name;
    EXPECT_EQ(e.height, c.height) << c.name;
    EXPECT_EQ((std::array{e.x, e.y, e.prev_x, e.prev_y}), (std::array{c.x, c.y, c.prev_x, c.prev_y}))
        << c.name;
    EXPECT_EQ(e.maximized, c.maximized) << c.name;
  }
}

}  // namespace
}  // namespace tov::platform
