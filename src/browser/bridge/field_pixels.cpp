#include "browser/bridge/field_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tov::browser {

namespace {

// At most this many lines cross each side, and this many points sample the middle: the work is
// bounded whatever the field's size.
constexpr int kLinesPerSide = 24;
constexpr int kMiddleColumns = 24;
constexpr int kMiddleRows = 12;
constexpr int kRingPoints = 24;
constexpr int kTextSamples = 6000;
// A line's pixel is the mean of this many pixels along the side, so a grain of the page's does
// not make an edge of its own.
constexpr int kSegment = 5;
// How far inside the box a line starts, at most: inside its border, where its ground shows.
constexpr int kDepth = 8;
// How far outside the box the ring lies that tells what is around it.
constexpr int kRingDistance = 6;
// A border or tint drawn with less than this is no mark.
constexpr double kFaintestMark = 0.05;

double lightness(Rgb c) {
  return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0;
}

int channel_distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

bool greyish(Rgb c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 16;
}

// How far a pixel is from the colour the styles give it. A page drawn in grey (a filter) keeps
// its colours' lightness: a grey pixel is as far from a colour as their lightness is apart.
int mark_distance(Rgb pixel, Rgb expected) {
  const int channels = channel_distance(pixel, expected);
  if (!greyish(pixel) || greyish(expected)) return channels;
  const int light =
      static_cast<int>(std::lround(std::abs(lightness(pixel) - lightness(expected)) * 255));
  return std::min(channels, light);
}

Rgb blend(const Paint& paint, Rgb under) {
  const double a = std::clamp(paint.alpha, 0.0, 1.0);
  const auto mix = [&](int top, int bottom) {
    return static_cast<std::uint8_t>(std::lround(a * top + (1 - a) * bottom));
  };
  return Rgb{mix(paint.colour.r, under.r), mix(paint.colour.g, under.g),
             mix(paint.colour.b, under.b)};
}

std::uint8_t median(std::vector<std::uint8_t>& values) {
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Medians {
  std::vector<std::uint8_t> r, g, b;
  void add(Rgb c) {
    r.push_back(c.r);
    g.push_back(c.g);
    b.push_back(c.b);
  }
  std::optional<Rgb> get() {
    if (r.empty()) return std::nullopt;
    return Rgb{median(r), median(g), median(b)};
  }
};

// The colour of the middle of the box: the median of a grid inside it, so the field's text, a
// caret or a small icon does not change it.
Rgb middle_colour(const PixelImage& image, int left, int top, int right, int bottom) {
  const int inset = std::clamp(std::min(right - left, bottom - top) / 6, 1, 4);
  const int x0 = left + inset;
  const int x1 = right - inset;
  const int y0 = top + inset;
  const int y1 = bottom - inset;
  Medians m;
  const int columns = std::min(kMiddleColumns, x1 - x0);
  const int rows = std::min(kMiddleRows, y1 - y0);
  for (int j = 0; j < rows; ++j) {
    const int y = y0 + (y1 - y0) * (2 * j + 1) / (2 * rows);
    for (int i = 0; i < columns; ++i) {
      m.add(image.at(x0 + (x1 - x0) * (2 * i + 1) / (2 * columns), y));
    }
  }
  return m.get().value_or(image.at((left + right) / 2, (top + bottom) / 2));
}

// What lies just around the box: the median of a ring a few pixels outside it.
std::optional<Rgb> around_colour(const PixelImage& image, int left, int top, int right,
                                 int bottom) {
  Medians m;
  const auto add = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) m.add(image.at(x, y));
  };
  for (int i = 0; i < kRingPoints; ++i) {
    const int x = left + (right - left) * (2 * i + 1) / (2 * kRingPoints);
    const int y = top + (bottom - top) * (2 * i + 1) / (2 * kRingPoints);
    add(x, top - 1 - kRingDistance);
    add(x, bottom + kRingDistance);
    add(left - 1 - kRingDistance, y);
    add(right + kRingDistance, y);
  }
  return m.get();
}

// One side of the box: lines across it, each scanned from inside the box outwards.
struct Side {
  bool vertical;  // the side runs up and down (left, right)
  int edge;       // the first pixel outside the box, across the side
  int step;       // outwards: -1 or 1
  int from;       // the straight stretch of the side, along it
  int to;
};

// The pixel `k` pixels outwards from the box's edge (negative inside) on the line at `along`, as
// the mean of a short segment along the side; none outside the image.
std::optional<Rgb> pixel_at(const PixelImage& image, const Side& side, int along, int k,
                            int segment) {
  const int across = side.edge + side.step * k;
  const int limit = side.vertical ? image.width : image.height;
  const int span = side.vertical ? image.height : image.width;
  if (across < 0 || across >= limit) return std::nullopt;
  int sum_r = 0, sum_g = 0, sum_b = 0, count = 0;
  for (int s = along - segment / 2; s <= along + segment / 2; ++s) {
    if (s < side.from || s >= side.to || s < 0 || s >= span) continue;
    const Rgb c = side.vertical ? image.at(across, s) : image.at(s, across);
    sum_r += c.r;
    sum_g += c.g;
    sum_b += c.b;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return Rgb{static_cast<std::uint8_t>(sum_r / count), static_cast<std::uint8_t>(sum_g / count),
             static_cast<std::uint8_t>(sum_b / count)};
}

struct EdgeFound {
  int place;
  bool strong;
};

// Where the line at `along`, once it has shown the middle's colour, first meets another, as its
// distance outwards from the box's edge (negative inside the box), and whether that other colour
// stands out; none within the reach. A line that never shows the middle's colour (a speckled
// picture) finds no edge.
std::optional<EdgeFound> edge_on_line(const PixelImage& image, const Side& side, int along,
                                      Rgb middle, int depth, int reach) {
  bool in_ground = false;
  for (int k = -depth; k <= reach; ++k) {
    const auto mean = pixel_at(image, side, along, k, kSegment);
    if (!mean) return std::nullopt;
    const bool ground = channel_distance(*mean, middle) < kEdgeContrast;
    if (!ground && in_ground) {
      int strongest = 0;
      for (int n = k; n <= k + 2; ++n) {
        if (auto c = pixel_at(image, side, along, n, kSegment)) {
          strongest = std::max(strongest, channel_distance(*c, middle));
        }
      }
      return EdgeFound{k, strongest >= kMarkContrast};
    }
    in_ground = in_ground || ground;
  }
  return std::nullopt;
}

// The lines across the straight stretch of a side; none for a side too round or short for them.
std::vector<int> lines_of(const Side& side) {
  const int lines = std::min(kLinesPerSide, side.to - side.from);
  std::vector<int> out;
  if (lines < 3) return out;
  for (int i = 0; i < lines; ++i)
    out.push_back(side.from + (side.to - side.from) * (2 * i + 1) / (2 * lines));
  return out;
}

struct SideEdge {
  bool shown = false;
  bool strong = false;
};

// Whether most lines across the side meet an edge at one place (within a pixel either way): a
// straight edge of the box, not text, grain or the ragged border of a cover's hole.
SideEdge side_edge(const PixelImage& image, const Side& side, Rgb middle, int depth, int reach) {
  const std::vector<int> lines = lines_of(side);
  if (lines.empty()) return {};
  std::vector<EdgeFound> found;
  for (int along : lines) {
    if (auto edge = edge_on_line(image, side, along, middle, depth, reach)) found.push_back(*edge);
  }
  SideEdge best;
  int best_count = 0;
  for (const EdgeFound& at : found) {
    int near = 0, strong = 0;
    for (const EdgeFound& other : found) {
      if (std::abs(other.place - at.place) > 1) continue;
      ++near;
      if (other.strong) ++strong;
    }
    if (near > best_count) {
      best_count = near;
      best.strong = strong * 2 >= near;
    }
  }
  best.shown = best_count >= std::ceil(kEdgeShare * static_cast<double>(lines.size()));
  return best;
}

// Whether the side's border shows where the styles put it: on most lines across the side, a
// pixel of its band (give or take one) in its colour over the ground inside it or what is just
// outside it, and visibly unlike that. The ground is the box's middle, not the pixels next to
// the border, where the caret or the text may stand.
bool border_shows(const PixelImage& image, const Side& side, double width, const Paint& paint,
                  const std::optional<Paint>& ring, Rgb ground) {
  const std::vector<int> lines = lines_of(side);
  if (lines.empty()) return false;
  const int band = std::max(1, static_cast<int>(std::lround(width)));
  std::vector<Paint> paints{paint};
  if (ring) paints.push_back(*ring);
  int shown = 0;
  for (int along : lines) {
    const std::optional<Rgb> inside = ground;
    const auto outside = pixel_at(image, side, along, 1, 1);
    bool seen = false;
    for (const auto& beside : {inside, outside}) {
      for (const Paint& drawn : paints) {
        if (!beside || seen) continue;
        const Rgb expected = blend(drawn, *beside);
        for (int k = -band - 1; k <= 0 && !seen; ++k) {
          const auto pixel = pixel_at(image, side, along, k, 1);
          seen = pixel && mark_distance(*pixel, expected) <= kMarkChannel &&
                 channel_distance(*pixel, *beside) >= kMarkContrast;
        }
      }
    }
    if (seen) ++shown;
  }
  return shown >= std::ceil(kEdgeShare * static_cast<double>(lines.size()));
}

// Whether the field's text shows against its ground: enough pixels of the content box stand out
// from the ground toward the text's colour.
bool text_shows(const PixelImage& image, const FieldMarks& marks, int left, int top, int right,
                int bottom, Rgb ground) {
  const Paint& text = *marks.text;
  const Rgb expected = blend(text, ground);
  const int apart = mark_distance(ground, expected);
  if (channel_distance(expected, ground) < kMarkContrast || apart == 0) return false;
  const auto inset = [&](BoxSide s) {
    return static_cast<int>(std::floor(marks.insets[static_cast<int>(s)]));
  };
  const auto border = [&](BoxSide s) {
    return static_cast<int>(std::ceil(marks.border_widths[static_cast<int>(s)]));
  };
  // The content box, a little larger for glyphs reaching into the padding, inside the border.
  const int x0 = std::max(left + border(BoxSide::Left), left + inset(BoxSide::Left) - 2);
  const int x1 = std::min(right - border(BoxSide::Right), right - inset(BoxSide::Right) + 2);
  const int y0 = std::max(top + border(BoxSide::Top), top + inset(BoxSide::Top) - 2);
  const int y1 = std::min(bottom - border(BoxSide::Bottom), bottom - inset(BoxSide::Bottom) + 2);
  if (x1 - x0 < 2 || y1 - y0 < 2) return false;
  const double area = static_cast<double>(x1 - x0) * (y1 - y0);
  const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(area / kTextSamples))));
  int count = 0;
  for (int y = y0; y < y1; y += step) {
    for (int x = x0; x < x1; x += step) {
      const Rgb p = image.at(x, y);
      if (channel_distance(p, ground) >= kMarkContrast && mark_distance(p, expected) < apart) {
        ++count;
      }
    }
  }
  // Ink enough for one small glyph: a field may hold a single typed letter or a password's one
  // dot, where text the user cannot see leaves none.
  const int height = std::min(y1 - y0, bottom - top);
  return static_cast<double>(count) * step * step >= std::max(6.0, height * height / 64.0);
}

bool marked(double width, const Paint& paint) {
  return width > 0 && paint.alpha >= kFaintestMark;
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
  const FieldMarks& marks = field.marks;

  // Its ground: the one the styles tell, or its own tint over what is around it.
  const Rgb middle = middle_colour(image, left, top, right, bottom);
  if (marks.ground) {
    if (mark_distance(middle, *marks.ground) > kGroundChannel) return FieldSight::Unseen;
  } else {
    const auto around = around_colour(image, left, top, right, bottom);
    if (!around || channel_distance(middle, blend(marks.own, *around)) > kVeilChannel) {
      return FieldSight::Unseen;
    }
  }
  // Its text.
  if (marks.text && !text_shows(image, marks, left, top, right, bottom, middle)) {
    return FieldSight::Unseen;
  }

  // Its sides, and the straight stretch of each between its rounded corners.
  const auto radius = [&](int corner) {
    return static_cast<int>(std::ceil(std::max(0.0, marks.radii[corner])));
  };
  const auto stretch = [&](int from, int to, int round_from, int round_to) {
    const int trim = (to - from) * 15 / 100;
    return std::pair{from + std::max(trim, round_from + 1), to - std::max(trim, round_to + 1)};
  };
  const auto [top_from, top_to] = stretch(left, right, radius(0), radius(1));
  const auto [right_from, right_to] = stretch(top, bottom, radius(1), radius(2));
  const auto [bottom_from, bottom_to] = stretch(left, right, radius(3), radius(2));
  const auto [left_from, left_to] = stretch(top, bottom, radius(0), radius(3));
  // By `BoxSide`.
  const std::array<Side, 4> sides = {
      Side{false, top - 1, -1, top_from, top_to},
      Side{true, right, 1, right_from, right_to},
      Side{false, bottom, 1, bottom_from, bottom_to},
      Side{true, left - 1, -1, left_from, left_to},
  };
  const auto straight = [](const Side& side) { return side.to - side.from >= 3; };

  // Its own border: every straight side it draws (three of a box's four) shows, in its colour or,
  // where its focus ring is drawn over it, in the ring's.
  const std::optional<Paint> ring =
      marks.outline && marks.outline_offset <= 0 ? marks.outline : std::nullopt;
  int drawn = 0, shown = 0;
  bool marks_its_box = marks.own.alpha >= 0.3;
  for (int s = 0; s < 4; ++s) {
    if (!marked(marks.border_widths[s], marks.borders[s])) continue;
    marks_its_box = true;
    if (!straight(sides[s])) continue;
    ++drawn;
    if (border_shows(image, sides[s], marks.border_widths[s], marks.borders[s], ring, middle)) {
      ++shown;
    }
  }
  if (drawn > 0 && shown >= (drawn == 4 ? kEdgeSides : drawn)) return FieldSight::Plain;
  // A field that draws no mark of its own: an underline (or the top or bottom of an outline)
  // drawn by the box it sits in, along most of the field.
  if (!marks_its_box) {
    for (const auto& line : marks.frame) {
      const int from = std::max(left, static_cast<int>(std::ceil(line.left)));
      const int to = std::min(right, static_cast<int>(std::floor(line.right)));
      const int row = static_cast<int>(std::lround(line.top));
      const double width = line.bottom - line.top;
      if (width <= 0 || width > bottom - top || line.right - line.left < width ||
          (to - from) * 10 < (right - left) * 8 || row < top - field.margin - 1 ||
          line.bottom > bottom + field.margin + 1) {
        continue;
      }
      const int trim = (to - from) / 10;
      if (border_shows(image, Side{false, row - 1, -1, from + trim, to - trim}, width, line.paint,
                       std::nullopt, middle)) {
        return FieldSight::Plain;
      }
    }
  }
  // Where a picture shows through, only its own marks tell it from what is around.
  if (!marks.ground) return FieldSight::Unseen;

  // The edge of its ground: at its box's own edge where it draws its box, scanned from just
  // inside its border (the caret and the text stand further in), else at the box it is drawn in
  // close around it.
  const int around_depth = std::clamp(std::min(right - left, bottom - top) / 3, 2, kDepth);
  const int reach =
      marks_its_box ? 1 : std::clamp(static_cast<int>(std::ceil(field.margin)), 1, 512);
  int checked = 0, edges = 0;
  bool strong = false;
  for (const Side& side : sides) {
    Side scanned = side;
    if (!marks_its_box) {  // the box around may be square where the field is round
      scanned.from =
          side.vertical ? top + (bottom - top) * 15 / 100 : left + (right - left) * 15 / 100;
      scanned.to =
          side.vertical ? bottom - (bottom - top) * 15 / 100 : right - (right - left) * 15 / 100;
    }
    if (!straight(scanned)) continue;
    ++checked;
    const int own_depth =
        static_cast<int>(std::ceil(marks.border_widths[&side - sides.data()])) + 1;
    const SideEdge edge =
        side_edge(image, scanned, middle, marks_its_box ? own_depth : around_depth, reach);
    if (!edge.shown) continue;
    ++edges;
    strong = strong || edge.strong;
  }
  return checked >= 2 && edges >= std::min(kEdgeSides, checked) && strong ? FieldSight::Plain
                                                                          : FieldSight::Unseen;
}

}  // namespace tov::browser
