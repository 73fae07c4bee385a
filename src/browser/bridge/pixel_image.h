#pragma once

// Opaque pixels of a piece of a view's rendering, row by row. Toolkit-free.

#include <cstdint>
#include <vector>

namespace tov::browser {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

}  // namespace tov::browser
