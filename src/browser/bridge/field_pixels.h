#pragma once

// Whether a login field is plainly there in what the engine drew: judged from the pixels of the
// view's own rendering around the field, never from the page's styles, so a cover, a blend, a
// filter, paint in the page's own colour, near-transparent paint or a clip fails by itself,
// whatever made it.
//
// A field is plainly there when
// - the middle of its box shows the ground its styles give it (its own background over those of
//   the elements it sits in): a cover of another colour, or a picture laid over it, shows
//   something else there; and
// - the box stands out from what lies around it: on at least three of its four sides, along most
//   of the side, a straight edge (its border, the edge of its background, or the outline of the
//   box it sits in close around it) where the ground gives way to another colour. A field drawn
//   in the colours around it, blended into them or hidden under a larger cover shows no edge.
// A picture drawn to look like the field, in its ground colour and with its edges, at its very
// place cannot be told from the field. Toolkit-free.

#include <cstdint>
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

// The field in the image's pixels.
struct FieldPlace {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  // How far outside its box the box the field is drawn in may lie (a container's outline around
  // a borderless input), in the image's pixels.
  double margin = 0;
  // The colour the page's styles put under the field's text.
  Rgb ground;
};

enum class FieldSight : std::uint8_t { Plain, Unseen };

// The smallest difference of a colour channel, out of 255, that makes an edge.
inline constexpr int kEdgeContrast = 10;
// How far the middle of the box may be from its ground, in lightness out of 1.
inline constexpr double kGroundLightness = 0.12;
// How far in any channel, out of 255, a coloured middle may be from its ground.
inline constexpr int kGroundChannel = 56;
// The share of a side's lines that must find its edge at one place.
inline constexpr double kEdgeShare = 0.6;
// The sides, of four, that must show their edge.
inline constexpr int kEdgeSides = 3;

FieldSight judge_field(const PixelImage& image, const FieldPlace& field);

}  // namespace tov::browser
