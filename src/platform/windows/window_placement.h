#pragma once

// Where a new window opens when nothing is remembered for it: cascaded beside a window the user
// works in, inside that window's screen. Toolkit-free; logical pixels.

#include "base/frame.h"

namespace tov::platform {

// How far a new window opens from the one it cascades from, along each axis.
inline constexpr int kCascadeStep = 32;

// The position of a `width` by `height` window beside `anchor`: one step down and to the right,
// or up and to the left along an axis where that would leave `area`; then kept inside `area`
// as far as the window's size allows (a window larger than the area starts at its corner).
Frame cascade_beside(const Frame& anchor, int width, int height, const Frame& area);

}  // namespace tov::platform
