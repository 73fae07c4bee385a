#pragma once

// Whether text written into a login field shows at the field's place, plainly: judged from two
// renderings of the view by the engine, one with the field holding text that draws no glyph (a
// password field shows one dot) and one with it holding a row of wide letters (more dots).
// Where the letters appear, the pixels inside the field differ strongly along a good part of a
// line of text; a cover, a veil, text in transparent or the ground's own colour, a clip or a
// picture drawn in the field's own look over it leave them (nearly) alike, and a blinking caret
// or a moving line changes too few columns or rows. How the field itself is drawn (its border,
// ground, underline) plays no part. Toolkit-free.

#include <cstdint>

#include "browser/bridge/view_snapshots.h"

namespace tov::browser {

// The inside of a field (its box within its border), in the page's CSS pixels in the viewport,
// and the size of its font in CSS pixels.
struct WrittenField {
  PageRect box;
  double font = 0;
};

enum class TextSight : std::uint8_t { Plain, Unseen };

// The smallest difference of a colour channel, out of 255, at which a written glyph's pixel
// stands out from what was there without it: white dots on a pale frosted card do (about 50);
// text behind a veil of 90 % or in nearly the ground's colour does not.
inline constexpr int kInkContrast = 32;
// How much of a line the letters must mark, in ems of the field's font: well beyond a caret or
// a glyph that shows through a hole.
inline constexpr double kInkWidthEms = 1.2;
// Or, in a field too narrow for that, this share of its width.
inline constexpr double kInkWidthShare = 0.4;
// How tall the marks must stand, in ems: more than a line drawn across the field.
inline constexpr double kInkHeightEms = 0.2;

// `blank` and `ink` are pieces of the two renderings under (at least) the field's box.
TextSight judge_written_text(const ViewPixels& blank, const ViewPixels& ink,
                             const WrittenField& field);

}  // namespace tov::browser
