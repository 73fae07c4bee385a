#include "browser/bridge/field_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tov::browser {

namespace {

// At most this many lines cross each side, and this many points sample the middle: the work is
// bounded whatever the field's size.
constexpr int kLinesPerSide = 24;
constexpr int kMiddleColumns = 24;
constexpr int kMiddleRows = 12;
// A line's pixel is the mean of this many pixels along the side, so a grain of the page's does
// not make an edge of its own.
constexpr int kSegment = 5;
// How far inside the box a line starts, at most: inside its border, where its ground shows.
constexpr int kDepth = 8;

double lightness(Rgb c) { return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0; }

int channel_distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

bool greyish(Rgb c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 16;
}

std::uint8_t median(std::vector<std::uint8_t>& values) {
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The colour of the middle of the box: the median of a grid inside it, so the field's text or a
// caret does not change it.
Rgb middle_colour(const PixelImage& image, int left, int top, int right, int bottom) {
  const int inset = std::clamp(std::min(right - left, bottom - top) / 6, 1, 4);
  const int x0 = left + inset;
  const int x1 = right - inset;
  const int y0 = top + inset;
  const int y1 = bottom - inset;
  std::vector<std::uint8_t> r, g, b;
  const int columns = std::min(kMiddleColumns, x1 - x0);
  const int rows = std::min(kMiddleRows, y1 - y0);
  for (int j = 0; j < rows; ++j) {
    const int y = y0 + (y1 - y0) * (2 * j + 1) / (2 * rows);
    for (int i = 0; i < columns; ++i) {
      const int x = x0 + (x1 - x0) * (2 * i + 1) / (2 * columns);
      const Rgb c = image.at(x, y);
      r.push_back(c.r);
      g.push_back(c.g);
      b.push_back(c.b);
    }
  }
  if (r.empty()) return image.at((left + right) / 2, (top + bottom) / 2);
  return Rgb{median(r), median(g), median(b)};
}

// One side of the box: lines across it, each scanned from just inside the box outwards.
struct Side {
  bool vertical;  // the side runs up and down (left, right)
  int edge;       // the first pixel outside the box, across the side
  int step;       // outwards: -1 or 1
  int from;       // the span of the side along it
  int to;
};

// Where the line at `along`, once it has shown the middle's colour, first meets another, as its
// distance outwards from the box's edge (negative inside the box); none within the reach. A line
// that never shows the middle's colour (a speckled picture) finds no edge.
std::optional<int> edge_on_line(const PixelImage& image, const Side& side, int along, Rgb middle,
                                int depth, int reach) {
  bool in_ground = false;
  for (int k = -depth; k <= reach; ++k) {
    const int across = side.edge + side.step * k;
    const int limit = side.vertical ? image.width : image.height;
    if (across < 0 || across >= limit) return std::nullopt;
    int sum_r = 0, sum_g = 0, sum_b = 0, count = 0;
    const int span = side.vertical ? image.height : image.width;
    for (int s = along - kSegment / 2; s <= along + kSegment / 2; ++s) {
      if (s < side.from || s >= side.to || s < 0 || s >= span) continue;
      const Rgb c = side.vertical ? image.at(across, s) : image.at(s, across);
      sum_r += c.r;
      sum_g += c.g;
      sum_b += c.b;
      ++count;
    }
    if (count == 0) return std::nullopt;
    const Rgb mean{static_cast<std::uint8_t>(sum_r / count), static_cast<std::uint8_t>(sum_g / count),
                   static_cast<std::uint8_t>(sum_b / count)};
    const bool ground = channel_distance(mean, middle) < kEdgeContrast;
    if (!ground && in_ground) return k;
    in_ground = in_ground || ground;
  }
  return std::nullopt;
}

// Whether most lines across the side meet an edge at one place (within a pixel either way): a
// straight edge of the box, not text, grain or the ragged border of a cover's hole.
bool side_shows_edge(const PixelImage& image, const Side& side, Rgb middle, int depth, int reach) {
  const int length = side.to - side.from;
  const int trim = length * 15 / 100;  // rounded corners
  const int from = side.from + trim;
  const int to = side.to - trim;
  const int lines = std::min(kLinesPerSide, to - from);
  if (lines < 3) return false;
  std::vector<int> found;
  for (int i = 0; i < lines; ++i) {
    const int along = from + (to - from) * (2 * i + 1) / (2 * lines);
    if (auto k = edge_on_line(image, side, along, middle, depth, reach)) found.push_back(*k);
  }
  int best = 0;
  for (int place : found) {
    const auto near = std::count_if(found.begin(), found.end(),
                                    [&](int other) { return std::abs(other - place) <= 1; });
    best = std::max(best, static_cast<int>(near));
  }
  return best >= std::ceil(kEdgeShare * lines);
}

}  // namespace

FieldSight judge_field(const PixelImage& image, const FieldPlace& field) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    return FieldSight::Unseen;
  }
  if (!(field.left >= -0.5 && field.top >= -0.5 && field.right <= image.width + 0.5 &&
        field.bottom <= image.height + 0.5)) {
    return FieldSight::Unseen;  // not all of it in sight
  }
  const int left = std::max(0, static_cast<int>(std::lround(field.left)));
  const int top = std::max(0, static_cast<int>(std::lround(field.top)));
  const int right = std::min(image.width, static_cast<int>(std::lround(field.right)));
  const int bottom = std::min(image.height, static_cast<int>(std::lround(field.bottom)));
  if (right - left < 8 || bottom - top < 6) return FieldSight::Unseen;

  const Rgb middle = middle_colour(image, left, top, right, bottom);
  if (std::abs(lightness(middle) - lightness(field.ground)) > kGroundLightness) {
    return FieldSight::Unseen;
  }
  if (!greyish(middle) && channel_distance(middle, field.ground) > kGroundChannel) {
    return FieldSight::Unseen;
  }

  const int reach = std::clamp(static_cast<int>(std::ceil(field.margin)), 1, 512);
  const int depth = std::clamp(std::min(right - left, bottom - top) / 3, 2, kDepth);
  const std::array<Side, 4> sides = {
      Side{true, left - 1, -1, top, bottom},
      Side{true, right, 1, top, bottom},
      Side{false, top - 1, -1, left, right},
      Side{false, bottom, 1, left, right},
  };
  int shown = 0;
  for (const Side& side : sides) {
    if (side_shows_edge(image, side, middle, depth, reach)) ++shown;
  }
  return shown >= kEdgeSides ? FieldSight::Plain : FieldSight::Unseen;
}

}  // namespace tov::browser
