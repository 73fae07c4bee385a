#pragma once

namespace tov {

// A rectangle in logical pixels, relative to a window's content area.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace tov
