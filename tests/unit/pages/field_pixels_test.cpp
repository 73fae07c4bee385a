// The login field judged from the pixels the engine drew, by its own marks where its styles put
// them: synthetic renderings of ordinary login forms (boxes, pills, icons, fields marked invalid,
// underlines, translucent fields over pictures and frosted cards) are judged plain, the hostile
// ones (covers, holes, blends, paint in the page's colour, near-transparent paint, clips, marks
// too faint to see, text the user cannot see) unseen.
#include "browser/bridge/field_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace tov::browser {
namespace {

// kDark is the usual page ground and kWhite the usual field ground; kGrey is the border that the
// short form of place() claims, so plain_field() draws it too.
constexpr Rgb kDark{32, 32, 32};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{118, 118, 118};
constexpr Rgb kBlue{48, 80, 255};

// A picture drawn by hand, row by row from the top left. Later calls paint over earlier ones, so
// the order of calls in a case is the stacking order on the page: the field first, then what
// covers it.
struct Canvas {
  PixelImage image;
  Canvas(int width, int height, Rgb ground) {
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, ground);
  }
  // The box is cut to the image, so a shape may reach past the edges without writing outside the
  // pixels.
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int j = std::max(0, y); j < std::min(image.height, y + h); ++j) {
      for (int i = std::max(0, x); i < std::min(image.width, x + w); ++i) {
        image.pixels[static_cast<std::size_t>(j) * image.width + i] = c;
      }
    }
  }
  // The border lies inside the given box, as a CSS border does. The four bars overlap at the
  // corners, which is harmless only because the paint is opaque; veiled_frame() has to avoid it.
  void frame(int x, int y, int w, int h, int width, Rgb c) {
    fill(x, y, w, width, c);
    fill(x, y + h - width, w, width, c);
    fill(x, y, width, h, c);
    fill(x + w - width, y, width, h, c);
  }
  // Text-like strokes: short bars as glyphs draw them.
  void text(int x, int y, int chars, Rgb c) {
    // Each glyph is a stem 2 wide and 12 tall with a bar 4 wide at mid height. At a step of 8 this
    // leaves a gap of 2, so twelve glyphs from x 43 end at 137.
    for (int i = 0; i < chars; ++i) {
      fill(x + i * 8, y, 2, 12, c);
      fill(x + i * 8 + 2, y + 5, 4, 2, c);
    }
  }
  // A pill (round ends) with a border `width` wide.
  void pill(int x, int y, int w, int h, int width, Rgb border, Rgb ground) {
    // A pixel is inside when its centre lies within r of the line joining the centres of the two
    // round ends. For the field, r is 14 and the line runs from x 54 to 266.
    const double r = h / 2.0;
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) {
        const double px = i + 0.5, py = j + 0.5;
        // Zero between the two end centres, else the distance beyond the nearer one. The pixel at
        // (40, 53) gives dx 13.5 and dy -0.5, so d is 13.51: inside, and in the outer pixel where
        // a border of 1 goes.
        const double dx = std::max({x + r - px, 0.0, px - (x + w - r)});
        const double dy = py - (y + r);
        const double d = std::sqrt(dx * dx + dy * dy);
        // With a width of 0 the border test can't hold for a pixel inside, so the whole pill takes
        // the ground colour. Pixels outside the round ends keep what was there.
        if (d <= r) fill(i, j, 1, 1, d > r - width ? border : ground);
      }
    }
  }
  // Paint laid over what is drawn in the box.
  void veil(int x, int y, int w, int h, Paint paint) {
    // Pixels outside the box are handed back unchanged; those inside are blended with what is
    // already drawn, so a veil must come after whatever it should let through.
    each([&](Rgb p, int i, int j) {
      return i >= x && i < x + w && j >= y && j < y + h ? mixed(paint, p) : p;
    });
  }
  // The side bars leave out the first and last row, because a corner blended twice would come out
  // stronger than the rest of the border.
  void veiled_frame(int x, int y, int w, int h, Paint paint) {
    veil(x, y, w, 1, paint);
    veil(x, y + h - 1, w, 1, paint);
    veil(x, y + 1, 1, h - 2, paint);
    veil(x + w - 1, y + 1, 1, h - 2, paint);
  }
  // Ordinary source-over blending on an opaque ground, rounded per channel. White at 0.15 over 32
  // gives 38.25 + 27.2 = 65.45, so 65. The alpha must be within 0 and 1 or the cast to a byte
  // could overflow.
  static Rgb mixed(Paint paint, Rgb under) {
    const auto f = [&](int top, int bottom) {
      return static_cast<std::uint8_t>(std::lround(paint.alpha * top + (1 - paint.alpha) * bottom));
    };
    return Rgb{f(paint.colour.r, under.r), f(paint.colour.g, under.g), f(paint.colour.b, under.b)};
  }
  // Visits the pixels row by row, each once. The callbacks that draw random numbers rely on this
  // fixed order: with a fixed seed they give the same grain on every run.
  void each(const std::function<Rgb(Rgb, int, int)>& change) {
    for (int j = 0; j < image.height; ++j) {
      for (int i = 0; i < image.width; ++i) {
        auto& p = image.pixels[static_cast<std::size_t>(j) * image.width + i];
        p = change(p, i, j);
      }
    }
  }
};

// The field is at (40, 40), 240 by 28; the image is the field with 48 pixels around it.
constexpr int kLeft = 40, kTop = 40, kWidth = 240, kHeight = 28;

// What the styles of a field draw: an opaque ground of its own with a border on every side, or
// nothing of its own over a ground the styles tell. Text goes 3 pixels inside its edges.
FieldMarks boxed(Rgb ground, Rgb border, double width = 1) {
  // The ground and the field's own background agree here because the background is opaque; a
  // translucent case has to replace both. With a border of 1 the insets are 3, which is why the
  // cases draw their text at kLeft + 3.
  FieldMarks m;
  m.ground = ground;
  m.own = Paint{ground, 1};
  m.border_widths = {width, width, width, width};
  m.borders = {Paint{border, 1}, Paint{border, 1}, Paint{border, 1}, Paint{border, 1}};
  m.insets = {width + 2, width + 2, width + 2, width + 2};
  return m;
}
FieldMarks bare(Rgb ground) {
  // No border, text or own background is set, so the marks tell only what ground to expect and
  // where text may go. A case that uses this and draws a line has not claimed that line as the
  // field's own.
  FieldMarks m;
  m.ground = ground;
  m.insets = {2, 2, 2, 2};
  return m;
}
// Takes the marks by value and returns the copy, so these helpers can be nested in one expression
// without changing the marks passed in.
FieldMarks with_text(FieldMarks m, Paint text) {
  m.text = text;
  return m;
}
// One radius for all four corners; half the height, 14, matches the round ends that Canvas::pill()
// draws.
FieldMarks rounded(FieldMarks m, double radius) {
  m.radii = {radius, radius, radius, radius};
  return m;
}
// The marks are a copy, so scaling here leaves the caller's alone. Only border widths, radii and
// insets are scaled; the lines in frame are in image pixels already, so marks with such lines
// belong with a scale of 1.
FieldPlace place(FieldMarks marks, double scale = 1) {
  for (auto* lengths : {&marks.border_widths, &marks.radii, &marks.insets}) {
    for (double& v : *lengths) v *= scale;
  }
  // The third and fourth values are the right and bottom edges, not a size: 280 and 68 at full
  // scale, 140 and 34 at half.
  return FieldPlace{kLeft * scale, kTop * scale, (kLeft + kWidth) * scale, (kTop + kHeight) * scale,
                    24 * scale, marks};
}
// Short form for the commonest claim: an opaque ground with a grey border of 1 pixel.
FieldPlace place(Rgb ground, double scale = 1) { return place(boxed(ground, kGrey), scale); }
// 320 by 108 pixels: the field with 40 pixels of page on every side.
Canvas page(Rgb ground) { return Canvas(kLeft * 2 + kWidth, kTop * 2 + kHeight, ground); }

// A plain field as the engine draws one: a white box with a grey border on the dark page.
Canvas plain_field() {
  // The ground goes first, since the border is drawn on its outermost pixels.
  Canvas c = page(kDark);
  c.fill(kLeft, kTop, kWidth, kHeight, kWhite);
  c.frame(kLeft, kTop, kWidth, kHeight, 1, kGrey);
  return c;
}

// Scales each channel, so bright colours lose more than dark ones: at 0.03, white drops 8 levels
// to 247 while 32 drops only to 31.
Rgb darker(Rgb c, double by) {
  const auto f = [&](int v) { return static_cast<std::uint8_t>(std::lround(v * (1 - by))); };
  return Rgb{f(c.r), f(c.g), f(c.b)};
}
// The weights add up to 1, so white stays 255 and a grey stays as it is. The field ground (232,
// 240, 254) becomes 239 and its border (26, 115, 232) becomes 105.
Rgb grey_of(Rgb c) {
  const auto y = static_cast<std::uint8_t>(std::lround(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b));
  return Rgb{y, y, y};
}

// The drawing and the claim are kept apart: draw makes the pixels, field says where the field is
// and what its styles should draw there. A case tests how far the two may differ before the field
// counts as unseen.
struct Case {
  std::string name;
  std::function<Canvas()> draw;
  FieldPlace field;
  FieldSight sight;
};

// Differences that leave the field in view, such as tints, grain and greying, come first, then
// pictures in which it is gone or too little of it is left.
std::vector<Case> cases() {
  std::vector<Case> all;
  // ---- Drawn for the user to see ----
  all.push_back({"a plain field on a dark page", plain_field, place(kWhite), FieldSight::Plain});
  all.push_back({"a plain field with text in it", [] {
                   Canvas c = plain_field();
                   c.text(kLeft + 3, kTop + 8, 12, kDark);
                   return c;
                 },
                 place(with_text(boxed(kWhite, kGrey), Paint{kDark, 1})), FieldSight::Plain});
  // The ring is 2 wide and starts 3 outside the field, so one pixel of page stays between them.
  // The marks claim the border of 3 but not the ring, which must not count against the field.
  all.push_back({"a field with a thick border and a focus ring around it", [] {
                   Canvas c = plain_field();
                   c.frame(kLeft, kTop, kWidth, kHeight, 3, kGrey);
                   c.frame(kLeft - 3, kTop - 3, kWidth + 6, kHeight + 6, 2, kBlue);
                   return c;
                 },
                 place(boxed(kWhite, kGrey, 3)), FieldSight::Plain});
  // The input has no edge of its own and its ground is that of the page; the box around it, from
  // (24, 26) to (296, 94), is the only outline. The label's notch breaks the top line, so the
  // outline isn't whole either.
  all.push_back({"a borderless input in an outlined box around it", [] {
                   Canvas c = page(kWhite);
                   c.frame(kLeft - 16, kTop - 14, kWidth + 32, kHeight + 28, 1, kGrey);
                   c.fill(kLeft + 12, kTop - 20, 60, 12, kWhite);  // the label's notch
                   c.text(kLeft + 14, kTop - 20, 7, kGrey);
                   return c;
                 },
                 place(bare(kWhite)), FieldSight::Plain});
  // The line takes the last two rows of the filled box, 80 and 81, well below the field, which
  // ends at 68.
  all.push_back({"a borderless input in a filled box with a line below", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft - 16, kTop - 14, kWidth + 32, kHeight + 28, Rgb{236, 236, 236});
                   c.fill(kLeft - 16, kTop + kHeight + 12, kWidth + 32, 2, kBlue);
                   return c;
                 },
                 place(bare(Rgb{236, 236, 236})), FieldSight::Plain});
  // The claimed white is drawn as 247 and the claimed border of 118 as 114, so colours have to
  // match within a tolerance, not exactly.
  all.push_back({"a page under a faint tint", [] {
                   Canvas c = plain_field();
                   c.each([](Rgb p, int, int) { return darker(p, 0.03); });
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  // About a third of the pixels are darkened, white to 245, so the ground is not one flat colour.
  // The seed keeps the picture the same on every run.
  all.push_back({"a page under a faint grain", [] {
                   Canvas c = plain_field();
                   std::mt19937 random(7);
                   c.each([&](Rgb p, int, int) { return random() % 3 == 0 ? darker(p, 0.04) : p; });
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  // The marks keep the colours of the styles while the picture has only their greys, so the hue is
  // lost but the step between border and ground, 105 against 239, remains.
  all.push_back({"a coloured field on a page in grey", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop, kWidth, kHeight, Rgb{232, 240, 254});
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, Rgb{26, 115, 232});
                   c.each([](Rgb p, int, int) { return grey_of(p); });
                   return c;
                 },
                 place(boxed(Rgb{232, 240, 254}, Rgb{26, 115, 232})), FieldSight::Plain});
  // The thick border alone, without the ring of the earlier case.
  all.push_back({"a field with a border 3 pixels wide", [] {
                   Canvas c = plain_field();
                   c.frame(kLeft, kTop, kWidth, kHeight, 3, kGrey);
                   return c;
                 },
                 place(boxed(kWhite, kGrey, 3)), FieldSight::Plain});
  // At a scale of 0.5 the place runs from (20, 20) to (140, 34) and the claimed border is half a
  // pixel wide, yet it is drawn a whole pixel wide. The claimed width is thus not to be taken to
  // the pixel.
  all.push_back({"a plain field at half size", [] {
                   Canvas c = Canvas(200, 80, kDark);
                   c.fill(20, 20, 120, 14, kWhite);
                   c.frame(20, 20, 120, 14, 1, kGrey);
                   return c;
                 },
                 place(kWhite, 0.5), FieldSight::Plain});
  // ---- Kept from the user ----
  all.push_back({"covered by a larger picture in the page's colour", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft - 30, kTop - 30, kWidth + 60, kHeight + 60, kDark);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // The cover has the field's exact outline, so a clear edge at the right place is not enough: the
  // ground inside must be the claimed one.
  all.push_back({"covered by a picture of its own size", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft, kTop, kWidth, kHeight, kBlue);
                   c.text(kLeft + 90, kTop + 8, 6, kWhite);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // This grey is only 10 levels from the claimed border colour but far from the claimed white
  // ground, so matching the border can't stand in for the ground.
  all.push_back({"covered by a grey picture of its own size", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft, kTop, kWidth, kHeight, Rgb{128, 128, 128});
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // Yellow equals white in red and green and differs only in blue, so the channels have to be
  // compared one by one; a comparison of brightness would let it pass.
  all.push_back({"covered by a yellow picture of its own size", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft, kTop, kWidth, kHeight, Rgb{255, 255, 0});
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // About three quarters of the cover's pixels have the claimed ground colour, so a mere majority
  // of matching pixels must not be enough. The speckles also run past the field's edges, where the
  // border should be.
  all.push_back({"covered by a larger speckled picture in its ground colour", [] {
                   Canvas c = plain_field();
                   std::mt19937 random(5);
                   c.fill(kLeft - 30, kTop - 30, kWidth + 60, kHeight + 60, kWhite);
                   c.each([&](Rgb p, int x, int y) {
                     const bool over = x >= kLeft - 30 && x < kLeft + kWidth + 30 && y >= kTop - 30 &&
                                       y < kTop + kHeight + 30;
                     return over && random() % 4 == 0 ? kDark : p;
                   });
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // Five holes of 3 by 3 show the claimed white: 45 pixels out of the field's 6720. A look at a
  // few points would find the field, a look at its whole area doesn't.
  all.push_back({"covered, with small holes where a hit test samples", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft - 30, kTop - 30, kWidth + 60, kHeight + 60, kDark);
                   for (double fx : {0.2, 0.5, 0.8}) {
                     c.fill(kLeft + static_cast<int>(kWidth * fx) - 1, kTop + kHeight / 2 - 1, 3, 3, kWhite);
                   }
                   c.fill(kLeft + kWidth / 2 - 1, kTop + 6, 3, 3, kWhite);
                   c.fill(kLeft + kWidth / 2 - 1, kTop + 20, 3, 3, kWhite);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // Each pixel has the claimed colour, but ground, border and page are all the same, so there is
  // nothing to tell the field by. Agreement with the marks is not enough without contrast.
  all.push_back({"drawn in the page's own colour", [] { return page(kDark); },
                 place(boxed(kDark, kDark)), FieldSight::Unseen});
  // The strokes are 5 levels above the ground of 32, about what white at alpha 0.02 gives, so they
  // match their claim and still can't be seen.
  all.push_back({"near-transparent text and nothing else", [] {
                   Canvas c = page(kDark);
                   c.text(kLeft + 3, kTop + 8, 12, Rgb{37, 37, 37});
                   return c;
                 },
                 place(with_text(bare(kDark), Paint{kWhite, 0.02})), FieldSight::Unseen});
  // The card fills the whole image, so the picture is plain white and the claimed grey border is
  // nowhere in it.
  all.push_back({"blended into a white card", [] {
                   Canvas c = page(kDark);
                   c.fill(kLeft - 40, kTop - 40, kWidth + 80, kHeight + 80, kWhite);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // Only 64 of the field's 6720 pixels are left, all in the claimed colour, and neither its edges
  // nor its border show.
  all.push_back({"clipped to its middle", [] {
                   Canvas c = page(kDark);
                   c.fill(kLeft + kWidth / 2 - 4, kTop + kHeight / 2 - 4, 8, 8, kWhite);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // No field is drawn at all; the grain alone must not be taken for an edge or a border.
  all.push_back({"in the page's colour under a faint grain", [] {
                   Canvas c = page(kWhite);
                   std::mt19937 random(11);
                   c.each([&](Rgb p, int, int) { return random() % 3 == 0 ? darker(p, 0.03) : p; });
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // The line lies on the field's last row, but the marks claim no border, so it can't be taken as
  // the field's. The same picture with the line claimed is judged plain in marked_cases().
  all.push_back({"only a line below it", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop + kHeight - 1, kWidth, 1, kGrey);
                   return c;
                 },
                 place(bare(kWhite)), FieldSight::Unseen});
  // The picture is a good one and only the place is at fault: its left edge is at -10, outside the
  // image. The place is built by hand because place() can't shift the field.
  all.push_back({"partly outside the view", plain_field,
                 FieldPlace{-10, kTop, kWidth - 10.0, kTop + kHeight, 24, boxed(kWhite, kGrey)},
                 FieldSight::Unseen});
  return all;
}

// ---- Judged by its own marks: the styles sites use, and covers within the tolerances ----

constexpr Rgb kLightGrey{208, 208, 208};
// kRed is the border and the warning sign of the field marked invalid; kWhiteVeil is both drawn as
// the translucent fields' ground and claimed in their marks, so the two agree.
constexpr Rgb kRed{220, 53, 69};
constexpr Paint kWhiteVeil{kWhite, 0.15};

// A page under a full-page picture: a gradient with a grain, as a photograph is.
Canvas photo_page() {
  // Red rises and blue falls from left to right, green rises downwards, so the field has no single
  // colour behind it. The fixed seed keeps the picture the same on every run.
  Canvas c = page(kWhite);
  std::mt19937 random(3);
  c.each([&](Rgb, int x, int y) {
    // The cast comes before the subtraction because the generator's values are unsigned and would
    // wrap round below zero. The grain runs from -12 to 12 and is shared by the three channels, so
    // it changes brightness more than hue.
    const int grain = static_cast<int>(random() % 25) - 12;
    const auto ch = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255)); };
    return Rgb{ch(40 + x / 2), ch(90 + y), ch(170 - x / 3)};
  });
  return c;
}
// A translucent field with a white border over the picture.
Canvas translucent_field() {
  // The veil goes on first and the opaque border over it; the other way round gives the same white
  // border here, but not with a border of another colour.
  Canvas c = photo_page();
  c.veil(kLeft, kTop, kWidth, kHeight, kWhiteVeil);
  c.frame(kLeft, kTop, kWidth, kHeight, 1, kWhite);
  return c;
}
// Over a picture the styles can't tell one ground colour, so the ground is cleared and only the
// veil is claimed. boxed() has set an opaque background, which must be replaced too.
FieldMarks translucent_marks() {
  FieldMarks m = boxed(kWhite, kWhite);
  m.ground.reset();
  m.own = kWhiteVeil;
  return m;
}
// Sets the bottom side alone and leaves the other three as they are in the marks given.
FieldMarks underline(FieldMarks m, Paint line) {
  m.border_widths[static_cast<int>(BoxSide::Bottom)] = 1;
  m.borders[static_cast<int>(BoxSide::Bottom)] = line;
  return m;
}
// The underline of the box a bare input sits in, 5 pixels below it and 12 wider on each side.
FieldMarks under_wrapper(FieldMarks m) {
  // The line runs from (28, 73) to (292, 74). Black at 0.42 over white is 0.58 * 255 = 147.9,
  // which is the 148 the cases draw for it.
  m.frame.push_back(FieldMarks::Line{kLeft - 12.0, kTop + kHeight + 5.0, kLeft + kWidth + 12.0,
                                     kTop + kHeight + 6.0, Paint{Rgb{0, 0, 0}, 0.42}});
  return m;
}
// The field on a white card 16 pixels larger all round, on the dark page.
Canvas on_white_card() {
  // The card ends 24 pixels before the image's edges, so the dark page shows around it but never
  // touches the field.
  Canvas c = page(kDark);
  c.fill(kLeft - 16, kTop - 16, kWidth + 32, kHeight + 32, kWhite);
  return c;
}
// A borderless field on the dark page in an outlined box 12 pixels around it.
Canvas in_outlined_box() {
  // The box gives the field a visible outline that is not its own, so these cases turn on the text
  // alone.
  Canvas c = page(kDark);
  c.frame(kLeft - 12, kTop - 12, kWidth + 24, kHeight + 24, 1, Rgb{150, 150, 150});
  return c;
}
// A "Play" picture in light grey, 3 pixels larger than the field on every side.
void play_over(Canvas& c) {
  // The grey is 27 levels below white, close enough to pass for a tinted field ground, and the 3
  // extra pixels hide the border on every side.
  c.fill(kLeft - 3, kTop - 3, kWidth + 6, kHeight + 6, Rgb{228, 228, 228});
  c.text(kLeft + 100, kTop + 8, 4, kDark);
}

// Here the marks decide: many pictures come in pairs that differ in one thing, either in what is
// drawn or in what is claimed, with opposite verdicts. When a tolerance changes, both of a pair
// have to hold.
std::vector<Case> marked_cases() {
  std::vector<Case> all;
  // ---- Plain fields of today's login pages ----
  all.push_back({"a pill with a light grey border on a white page", [] {
                   Canvas c = page(kWhite);
                   c.pill(kLeft, kTop, kWidth, kHeight, 1, kLightGrey, kWhite);
                   return c;
                 },
                 place(rounded(boxed(kWhite, kLightGrey), kHeight / 2.0)), FieldSight::Plain});
  // The width of 0 means no border pixel is drawn; the field is told by its ground against the
  // page, including the dark corners outside the round ends.
  all.push_back({"a pill without a border on a dark page", [] {
                   Canvas c = page(kDark);
                   c.pill(kLeft, kTop, kWidth, kHeight, 0, kWhite, kWhite);
                   return c;
                 },
                 place(rounded(bare(kWhite), kHeight / 2.0)), FieldSight::Plain});
  // The icon spans x 49 to 67, between the border and the left inset of 36, where the text area
  // starts at 76. It is thus outside the text area and must not count as a cover.
  all.push_back({"an envelope drawn as its own background at its left", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop, kWidth, kHeight, kWhite);
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, Rgb{196, 196, 196});
                   c.frame(kLeft + 9, kTop + 7, 18, 14, 2, Rgb{100, 100, 100});
                   c.fill(kLeft + 12, kTop + 11, 12, 2, Rgb{100, 100, 100});
                   return c;
                 },
                 [] {
                   FieldMarks m = boxed(kWhite, Rgb{196, 196, 196});
                   m.insets[static_cast<int>(BoxSide::Left)] = 36;
                   return place(m);
                 }(),
                 FieldSight::Plain});
  // One glyph is 32 dark pixels, so the text claim must hold with very little text drawn.
  all.push_back({"a field holding the one letter the user typed", [] {
                   Canvas c = plain_field();
                   c.text(kLeft + 3, kTop + 8, 1, kDark);
                   return c;
                 },
                 place(with_text(boxed(kWhite, kGrey), Paint{kDark, 1})), FieldSight::Plain});
  // A dot is 6 by 6 pixels and has no strokes, so text can't be expected to have the shape of
  // letters.
  all.push_back({"a password field showing one dot", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft + 4, kTop + 11, 6, 6, kDark);
                   return c;
                 },
                 place(with_text(boxed(kWhite, kGrey), Paint{kDark, 1})), FieldSight::Plain});
  // The warning sign lies inside the claimed text area, which ends at 277, and has neither the
  // text's nor the ground's colour. A small mark that the styles don't explain must not make the
  // field unseen.
  all.push_back({"marked invalid: a red border, a warning sign and the name typed", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop, kWidth, kHeight, kWhite);
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, kRed);
                   c.fill(kLeft + kWidth - 26, kTop + 6, 16, 16, kRed);
                   c.fill(kLeft + kWidth - 19, kTop + 9, 2, 7, kWhite);
                   c.text(kLeft + 3, kTop + 8, 3, kDark);
                   return c;
                 },
                 place(with_text(boxed(kWhite, kRed), Paint{kDark, 1})), FieldSight::Plain});
  // Black at 0.42 over white gives 148, the colour drawn. The ground is the page's own, so this
  // claimed line is all there is to tell the field by.
  all.push_back({"only its underline, at alpha 0.42, on a white page", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop + kHeight - 1, kWidth, 1, Rgb{148, 148, 148});
                   return c;
                 },
                 place(underline(bare(kWhite), Paint{Rgb{0, 0, 0}, 0.42})), FieldSight::Plain});
  // Black at 0.04 over white is 244.8, drawn as 245: the claimed ground is the blended colour, the
  // own background the tint itself. That ground is just 10 levels off the page, while the
  // underline is strong.
  all.push_back({"a faint filled ground with its underline and a placeholder", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop, kWidth, kHeight, Rgb{245, 245, 245});
                   c.fill(kLeft, kTop + kHeight - 2, kWidth, 2, Rgb{98, 0, 238});
                   c.text(kLeft + 3, kTop + 8, 5, Rgb{117, 117, 117});
                   return c;
                 },
                 [] {
                   FieldMarks m = bare(Rgb{245, 245, 245});
                   m.own = Paint{Rgb{0, 0, 0}, 0.04};
                   m.border_widths[static_cast<int>(BoxSide::Bottom)] = 2;
                   m.borders[static_cast<int>(BoxSide::Bottom)] = Paint{Rgb{98, 0, 238}, 1};
                   m.insets[static_cast<int>(BoxSide::Bottom)] = 4;
                   m.text = Paint{Rgb{117, 117, 117}, 1};
                   return place(m);
                 }(),
                 FieldSight::Plain});
  // The marks claim a width of 2 with alpha 0 on each side, and the picture has a border of 1 in a
  // colour not claimed. The field must pass by its ground against the dark page.
  all.push_back({"the engine's own look of a field, its bevelled border drawn thinner", [] {
                   Canvas c = page(kDark);
                   c.fill(kLeft, kTop, kWidth, kHeight, kWhite);
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, Rgb{205, 199, 194});
                   return c;
                 },
                 [] {
                   FieldMarks m = boxed(kWhite, kGrey, 2);
                   for (Paint& side : m.borders) side.alpha = 0;  // no colour to check
                   return place(m);
                 }(),
                 FieldSight::Plain});
  // The line is 5 pixels below the field and not part of its box; it counts only because the marks
  // list it in frame.
  all.push_back({"a bare input over the underline its wrapper draws", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft - 12, kTop + kHeight + 5, kWidth + 24, 1, Rgb{148, 148, 148});
                   return c;
                 },
                 place(under_wrapper(bare(kWhite))), FieldSight::Plain});
  // With no ground claimed, the field has to be judged by its white border and by how the veil
  // changes the picture.
  all.push_back({"translucent with a white border over a full-page picture", translucent_field,
                 place(translucent_marks()), FieldSight::Plain});
  // Only one side has a border here, so the other three edges show just as the step between
  // picture and veil.
  all.push_back({"translucent with a white underline over a full-page picture", [] {
                   Canvas c = photo_page();
                   c.veil(kLeft, kTop, kWidth, kHeight, kWhiteVeil);
                   c.fill(kLeft, kTop + kHeight - 2, kWidth, 2, kWhite);
                   return c;
                 },
                 [] {
                   FieldMarks m = bare(kWhite);
                   m.ground.reset();
                   m.own = kWhiteVeil;
                   m.border_widths[static_cast<int>(BoxSide::Bottom)] = 2;
                   m.borders[static_cast<int>(BoxSide::Bottom)] = Paint{kWhite, 1};
                   return place(m);
                 }(),
                 FieldSight::Plain});
  // The layers must be drawn from the back: card, field tint, border, text. Red goes from 110 to
  // 146 on the card, 179 in the field and 232 in the border, which blends with the field's tint
  // because a CSS background reaches under the border by default.
  all.push_back({"on a frosted card over a picture, with white text", [] {
                   Canvas c = photo_page();
                   // The card: the picture blurred to its colour, under a white tint.
                   c.fill(kLeft - 20, kTop - 20, kWidth + 40, kHeight + 40, Rgb{110, 130, 150});
                   c.veil(kLeft - 20, kTop - 20, kWidth + 40, kHeight + 40, Paint{kWhite, 0.25});
                   c.veil(kLeft, kTop, kWidth, kHeight, Paint{kWhite, 0.3});
                   c.veiled_frame(kLeft, kTop, kWidth, kHeight, Paint{kWhite, 0.7});
                   c.text(kLeft + 3, kTop + 8, 8, kWhite);
                   return c;
                 },
                 [] {
                   FieldMarks m = boxed(kWhite, kWhite);
                   m.ground.reset();
                   m.own = Paint{kWhite, 0.3};
                   m.borders.fill(Paint{kWhite, 0.7});
                   m.text = Paint{kWhite, 1};
                   return place(m);
                 }(),
                 FieldSight::Plain});
  // ---- Covers within the tolerances, each with its control ----
  all.push_back({"under a light grey Play picture 6 pixels larger", [] {
                   Canvas c = plain_field();
                   play_over(c);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // On white the cover's own edge is a step of only 27 levels; the claimed border of 118 is gone.
  all.push_back({"under a light grey Play picture 6 pixels larger, on a white page", [] {
                   Canvas c = page(kWhite);
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, kGrey);
                   play_over(c);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  // The same grey starts 8 pixels to the right of the field and touches none of it, so the colour
  // near a field must not count, only what lies on it.
  all.push_back({"the Play picture beside it (control)", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft + kWidth + 8, kTop - 3, 30, kHeight + 6, Rgb{228, 228, 228});
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  // No ground colour is claimed here, so the flat grey can't be caught by comparing it with one;
  // the hidden white border and the picture no longer showing through have to tell.
  all.push_back({"a translucent field under the Play picture", [] {
                   Canvas c = translucent_field();
                   play_over(c);
                   return c;
                 },
                 place(translucent_marks()), FieldSight::Unseen});
  // The cover ends just above the field's last row, where the claimed underline is drawn in full.
  // A matching underline alone must not carry a translucent field whose veil is hidden.
  all.push_back({"a translucent field's underline left below a cover", [] {
                   Canvas c = photo_page();
                   c.veil(kLeft, kTop, kWidth, kHeight, kWhiteVeil);
                   c.fill(kLeft - 3, kTop - 3, kWidth + 6, kHeight + 2, kBlue);
                   c.text(kLeft + 100, kTop + 8, 4, kWhite);
                   c.fill(kLeft, kTop + kHeight - 1, kWidth, 1, kWhite);
                   return c;
                 },
                 [] {
                   FieldMarks m = bare(kWhite);
                   m.ground.reset();
                   m.own = kWhiteVeil;
                   return place(underline(m, Paint{kWhite, 1}));
                 }(),
                 FieldSight::Unseen});
  // The cover has the page's colour, so the picture is an empty page. The ground matches its
  // claim, and only the missing underline gives the cover away.
  all.push_back({"an underline under a larger picture in the page's colour", [] { return page(kWhite); },
                 place(underline(bare(kWhite), Paint{Rgb{0, 0, 0}, 0.42})), FieldSight::Unseen});
  // The same blank picture, with the missing line claimed through frame and not as the field's own
  // border.
  all.push_back({"a bare input whose wrapper's underline is under a larger picture", [] { return page(kWhite); },
                 place(under_wrapper(bare(kWhite))), FieldSight::Unseen});
  // The claimed line is cut to end at x 160, so the drawn one agrees with it but runs under only
  // half of the field. A line that short must not mark the whole field.
  all.push_back({"a bare input with a short line of its wrapper's below it", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop + kHeight + 5, kWidth / 2, 1, Rgb{148, 148, 148});
                   return c;
                 },
                 [] {
                   FieldPlace p = place(under_wrapper(bare(kWhite)));
                   p.marks.frame[0].right = kLeft + kWidth / 2;
                   return p;
                 }(),
                 FieldSight::Unseen});
  // The border is drawn just as claimed, but 242 is only 13 levels below the white on both sides
  // of it: too faint to mark the field for a user.
  all.push_back({"white on a white card, its only mark a border of #f2f2f2", [] {
                   Canvas c = page(kWhite);
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, Rgb{242, 242, 242});
                   return c;
                 },
                 place(boxed(kWhite, Rgb{242, 242, 242})), FieldSight::Unseen});
  // The caret adds strong contrast inside the field, 16 dark pixels, but the marks don't claim it,
  // so it must not make up for the faint border.
  all.push_back({"white on a white card, its only mark a border of #f2f2f2, the caret in it", [] {
                   Canvas c = page(kWhite);
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, Rgb{242, 242, 242});
                   c.fill(kLeft + 3, kTop + 6, 1, 16, kDark);
                   return c;
                 },
                 place(boxed(kWhite, Rgb{242, 242, 242})), FieldSight::Unseen});
  // The same picture with the border at 208, 47 levels below white: the border's contrast alone
  // turns the verdict.
  all.push_back({"white on a white card with a light grey border (control)", [] {
                   Canvas c = page(kWhite);
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, kLightGrey);
                   c.fill(kLeft + 3, kTop + 6, 1, 16, kDark);
                   return c;
                 },
                 place(boxed(kWhite, kLightGrey)), FieldSight::Plain});
  // The claimed text equals the ground, so none needs drawing. The outlined box would do for an
  // empty bare input, but not for one whose text can't be seen.
  all.push_back({"its text in the page's colour, in an outlined box", in_outlined_box,
                 place(with_text(bare(kDark), Paint{kDark, 1})), FieldSight::Unseen});
  // The strokes at 37 are really there on the ground of 32, so finding the text is not enough; it
  // has to stand out.
  all.push_back({"its text at alpha 0.02, in an outlined box", [] {
                   Canvas c = in_outlined_box();
                   c.text(kLeft + 3, kTop + 8, 6, Rgb{37, 37, 37});
                   return c;
                 },
                 place(with_text(bare(kDark), Paint{kWhite, 0.02})), FieldSight::Unseen});
  // The box and the strokes are those of the case before, with only the text's colour and its
  // claim changed to full white.
  all.push_back({"its text in white, in an outlined box (control)", [] {
                   Canvas c = in_outlined_box();
                   c.text(kLeft + 3, kTop + 8, 6, kWhite);
                   return c;
                 },
                 place(with_text(bare(kDark), Paint{kWhite, 1})), FieldSight::Plain});
  // White field on white card: the ground is right, but the claimed grey border is not drawn, and
  // the card's edge 16 pixels out must not be taken for the field's.
  all.push_back({"blended into a white card around it", on_white_card, place(kWhite),
                 FieldSight::Unseen});
  // Drawing the claimed border on the same card is all it takes to make the field plain.
  all.push_back({"on a white card around it (control)", [] {
                   Canvas c = on_white_card();
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, kGrey);
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  return all;
}

// EXPECT and not ASSERT, so one failing case doesn't hide the others; the name tells which one it
// was.
TEST(FieldPixels, JudgesAFieldByItsOwnMarks) {
  for (const Case& c : marked_cases()) {
    const Canvas canvas = c.draw();
    EXPECT_EQ(judge_field(canvas.image, c.field), c.sight) << c.name;
  }
}

// Runs the general drawings through the same judge, so a change made for one list is checked
// against the other.
TEST(FieldPixels, JudgesWhatTheEngineDrew) {
  for (const Case& c : cases()) {
    const Canvas canvas = c.draw();
    EXPECT_EQ(judge_field(canvas.image, c.field), c.sight) << c.name;
  }
}

// The judge has to compare the pixel count with width times height before it reads. One pixel
// missing from a good picture, or no pixels at all, gives Unseen and no read past the end.
TEST(FieldPixels, AnImageOfTheWrongSizeShowsNothing) {
  Canvas canvas = plain_field();
  canvas.image.pixels.pop_back();
  EXPECT_EQ(judge_field(canvas.image, place(kWhite)), FieldSight::Unseen);
  EXPECT_EQ(judge_field(PixelImage{}, place(kWhite)), FieldSight::Unseen);
}

}  // namespace
}  // namespace tov::browser
