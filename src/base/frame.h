#pragma once

namespace tov {

// A window's place and size on the screen, in logical pixels: where its frame's top-left corner
// is, and how large it is.
struct Frame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Frame&) const = default;
};

}  // namespace tov
