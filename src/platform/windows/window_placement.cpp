/*
 * Places a frame one step on from another, or one step back where it would run past the area, each
 * axis on its own.
 */
#include "platform/windows/window_placement.h"

#include <algorithm>

namespace tov::platform {

namespace {

int along(int anchor, int size, int area_start, int area_size) {
  const int area_end = area_start + area_size;
  int at = anchor + kCascadeStep;
  if (at + size > area_end) at = anchor - kCascadeStep;
  // A frame larger than the area starts at the area's start; the max keeps the clamp's bounds in
  // order.
  return std::clamp(at, area_start, std::max(area_start, area_end - size));
}

}  // namespace

Frame cascade_beside(const Frame& anchor, int width, int height, const Frame& area) {
  return {along(anchor.x, width, area.x, area.width), along(anchor.y, height, area.y, area.height),
          width, height};
}

}  // namespace tov::platform
