#pragma once

// Whether a login field is plainly there in what the engine drew: judged from the pixels of the
// view's own rendering around the field, where its own marks should be. The field's styles say
// what it draws and where (its ground, its border or underline, its text); the pixels say whether
// the user sees those marks there. A cover, a blend, a filter, paint in the page's own colour,
// near-transparent paint or a clip hides the marks, whatever made it.
//
// A field is plainly there when
// - the middle of its box shows the ground its styles give it (its own background over those of
//   the boxes it sits in), or, where a picture or a blurred backdrop shows through it, its own
//   tint over what lies around it: a cover of another colour shows something else there;
// - the text it holds (its value, else its placeholder) shows against that ground; and
// - it stands out from what lies around it: its border sides (an underline is one) in their
//   colours where its styles put them and visibly unlike what is beside them, on all the straight
//   sides it draws (three of four for a box); or, where the ground is one the styles tell, the
//   edge of its box where the ground gives way to another colour along its straight sides. A
//   field that draws no mark of its own (a bare input in an outlined box) stands out by the box it
//   sits in close around it.
// A picture drawn to look like the field, with its marks, at its very place cannot be told from
// the field. Toolkit-free.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tov::browser {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// Opaque pixels, row by row.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A colour of the page's styles and how much of it is drawn, from 0 to 1 (its alpha times the
// opacity of the field and the boxes it is drawn in).
struct Paint {
  Rgb colour;
  double alpha = 0;
};

// The sides of a box, in this order.
enum class BoxSide : std::uint8_t { Top, Right, Bottom, Left };

// What the field's own styles draw. Lengths are in the pixels of whatever the marks are placed in
// (the page's CSS pixels for a look, the image's pixels for a place).
struct FieldMarks {
  // The colour under the field's text, where the styles tell it whole; none where something
  // they cannot tell shows through (a picture, a gradient, a blurred backdrop, an opacity).
  std::optional<Rgb> ground;
  // The field's own background colour.
  Paint own;
  // Each side's border, by `BoxSide`: its width (0 for none) and paint.
  std::array<double, 4> border_widths{};
  std::array<Paint, 4> borders{};
  // The corners' radii: top left, top right, bottom right, bottom left.
  std::array<double, 4> radii{};
  // From the box's edges to its content (border and padding), by `BoxSide`.
  std::array<double, 4> insets{};
  // The text drawn in it (its value, else its placeholder); none when it shows none.
  std::optional<Paint> text;
  // The outline drawn around it (a focus ring), where it reaches into its border: how far it
  // lies outside the box (negative inside) and its paint; none when it draws none.
  double outline_offset = 0;
  std::optional<Paint> outline;
  // The lines the boxes it sits in draw close around it (their borders, an underline drawn by a
  // pseudo-element), for a field that draws no mark of its own.
  struct Line {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    Paint paint;
  };
  std::vector<Line> frame;
};

// The field in the image's pixels.
struct FieldPlace {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  // How far outside its box the box the field is drawn in may lie (a container's outline around
  // a borderless input), in the image's pixels.
  double margin = 0;
  // Its marks, lengths in the image's pixels.
  FieldMarks marks;
};

enum class FieldSight : std::uint8_t { Plain, Unseen };

// The smallest difference of a colour channel, out of 255, that makes an edge.
inline constexpr int kEdgeContrast = 10;
// The smallest difference of a colour channel, out of 255, at which a mark stands out from what
// is beside it: a border barely lighter than the card it is on does not.
inline constexpr int kMarkContrast = 20;
// How far the middle of the box may be from the ground its styles tell, in any channel out of 255
// (a faint tint or grain over the page), or in lightness where the page is drawn in grey.
inline constexpr int kGroundChannel = 16;
// How far the middle of a box with a picture showing through may be from its own tint over what
// lies around it, in any channel out of 255.
inline constexpr int kVeilChannel = 48;
// How far a mark's pixels may be from the colour its styles give it, in any channel out of 255.
inline constexpr int kMarkChannel = 28;
// The share of a side's lines that must find its edge or border.
inline constexpr double kEdgeShare = 0.6;
// The sides, of four, that must show their edge.
inline constexpr int kEdgeSides = 3;

FieldSight judge_field(const PixelImage& image, const FieldPlace& field);

}  // namespace tov::browser
