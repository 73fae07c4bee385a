#include "browser/bridge/written_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tov::browser {

namespace {

int contrast(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

bool same_piece(const ViewPixels& a, const ViewPixels& b) {
  const auto whole = [](const PixelImage& i) {
    return i.width > 0 && i.height > 0 &&
           i.pixels.size() == static_cast<std::size_t>(i.width) * static_cast<std::size_t>(i.height);
  };
  return whole(a.image) && whole(b.image) && a.image.width == b.image.width &&
         a.image.height == b.image.height && a.scale == b.scale && a.left == b.left &&
         a.top == b.top && a.scale > 0;
}

}  // namespace

TextSight judge_written_text(const ViewPixels& blank, const ViewPixels& ink,
                             const WrittenField& field) {
  if (!same_piece(blank, ink) || !(field.font > 0) || !(field.box.width > 0) ||
      !(field.box.height > 0)) {
    return TextSight::Unseen;
  }
  const double s = blank.scale;
  const PixelImage& a = blank.image;
  const PixelImage& b = ink.image;
  // The field's inside in the pieces' pixels, cut to them.
  const int x0 = std::clamp(static_cast<int>(std::ceil(field.box.left * s - blank.left)), 0, a.width);
  const int y0 = std::clamp(static_cast<int>(std::ceil(field.box.top * s - blank.top)), 0, a.height);
  const int x1 = std::clamp(
      static_cast<int>(std::floor((field.box.left + field.box.width) * s - blank.left)), x0, a.width);
  const int y1 = std::clamp(
      static_cast<int>(std::floor((field.box.top + field.box.height) * s - blank.top)), y0, a.height);
  if (x1 <= x0 || y1 <= y0) return TextSight::Unseen;
  std::vector<bool> rows(static_cast<std::size_t>(y1 - y0), false);
  int columns = 0;
  for (int x = x0; x < x1; ++x) {
    bool marked = false;
    for (int y = y0; y < y1; ++y) {
      if (contrast(a.at(x, y), b.at(x, y)) < kInkContrast) continue;
      marked = true;
      rows[static_cast<std::size_t>(y - y0)] = true;
    }
    if (marked) ++columns;
  }
  const int tall = static_cast<int>(std::count(rows.begin(), rows.end(), true));
  const double font = field.font * s;
  const double wide = std::min(kInkWidthEms * font, kInkWidthShare * field.box.width * s);
  const double high = std::max(2.0, kInkHeightEms * font);
  return columns >= wide && tall >= high ? TextSight::Plain : TextSight::Unseen;
}

}  // namespace tov::browser
