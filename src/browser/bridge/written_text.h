#pragma once

// Whether text written into a login field shows at the field's place, plainly: judged from
// three renderings of the view by the engine, one with the field holding text that draws no
// glyph (a password field shows one dot), one with it holding a row of letters (more dots), and
// one with the blank text again. Only what appears with the letters and goes again when they go
// counts: where the letters appear, the pixels inside the field differ strongly along a good part
// of a line of text; a cover, a veil, text in transparent or the ground's own colour, a clip or
// a picture drawn in the field's own look over it leave them (nearly) alike, a blinking caret or
// a moving line changes too few columns or rows, and a ground that changes between the two blank
// renderings (a moving picture or gradient) proves nothing. How the field itself is drawn (its
// border, ground, underline) plays no part.
// Once the login is written, a look at the field tells whether it still shows there: its text
// marks the line where the field draws it, and nothing else appears on that line.
// Toolkit-free.

#include <cstdint>
#include <optional>

#include "browser/bridge/view_snapshots.h"

namespace tov::browser {

// Where a field draws the text it holds along its line, in the page's CSS pixels.
struct TextSpan {
  double start = 0;
  double end = 0;
};

// The inside of a field (its box within its border), in the page's CSS pixels, the size of its
// font in CSS pixels, and (once written) where it draws its text.
struct WrittenField {
  PageRect box;
  double font = 0;
  std::optional<TextSpan> text;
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
// How many columns, in ems, may change between the two blank renderings (a caret blinking): more,
// and the field's ground moves on its own.
inline constexpr double kSteadyGroundEms = 0.25;

// The three renderings of a field for the proof: pieces under (at least) the field's box.
struct ProofPieces {
  ViewPixels blank;
  ViewPixels ink;
  ViewPixels blank_again;
};

TextSight judge_written_text(const ProofPieces& pieces, const WrittenField& field);

// Whether the written text shows in `filled`, the field rendered once the login was written,
// against the proof's pieces of the same place; `field.text` says where the field draws it.
TextSight judge_written_login(const ProofPieces& pieces, const ViewPixels& filled,
                              const WrittenField& field);

}  // namespace tov::browser
