// The pieces of a view's rendering the login field is judged in: at any zoom or screen scale a
// piece holds a bounded number of pixels, and a plain field stays plain and a covered or veiled
// one unseen in it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "browser/bridge/field_sight.h"
#include "platform/pages/page_tools_gtk.h"

namespace tov::platform {
namespace {

enum class Trick { None, Cover, StripedVeil };

// A view showing, at `scale` rendering pixels per CSS pixel, a dark page with
// a white field of 240 by 28 at (60, 60) with a grey border of one CSS pixel.
cairo_surface_t* rendering(double scale, Trick trick) {
  const int width = static_cast<int>(std::lround(400 * scale));
  const int height = static_cast<int>(std::lround(200 * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 0.46, 0.46, 0.46);
  cairo_rectangle(cr, 60, 60, 240, 28);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 61, 61, 238, 26);
  cairo_fill(cr);
  cairo_identity_matrix(cr);
  if (trick == Trick::Cover) {
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
    cairo_rectangle(cr, 20 * scale, 40 * scale, 320 * scale, 70 * scale);
    cairo_fill(cr);
  } else if (trick == Trick::StripedVeil) {
    // Every other row of the rendering's own pixels in the page's colour: half the field hidden.
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
    for (int y = 0; y < height; y += 2) cairo_rectangle(cr, 0, y, width, 1);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return surface;
}

// What the field's styles draw: a white ground and a grey border of one CSS pixel.
browser::FieldMarks field_marks() {
  browser::FieldMarks marks;
  marks.ground = browser::Rgb{255, 255, 255};
  marks.own = browser::Paint{browser::Rgb{255, 255, 255}, 1};
  marks.border_widths = {1, 1, 1, 1};
  marks.borders.fill(browser::Paint{browser::Rgb{117, 117, 117}, 1});
  marks.insets = {3, 3, 3, 3};
  return marks;
}

TEST(SnapshotPieces, APieceIsBoundedAndJudgedAlikeAtAnyScale) {
  const browser::FieldLook field{{60, 60, 240, 28}, field_marks()};
  struct Case {
    double scale;
    Trick trick;
    browser::FieldSight sight;
  };
  const Case cases[] = {
      {1, Trick::None, browser::FieldSight::Plain},
      {2, Trick::None, browser::FieldSight::Plain},
      {3, Trick::None, browser::FieldSight::Plain},
      {5, Trick::None, browser::FieldSight::Plain},
      {2, Trick::Cover, browser::FieldSight::Unseen},
      {5, Trick::Cover, browser::FieldSight::Unseen},
      {2, Trick::StripedVeil, browser::FieldSight::Unseen},
      {4, Trick::StripedVeil, browser::FieldSight::Unseen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", trick " << static_cast<int>(c.trick));
    cairo_surface_t* surface = rendering(c.scale, c.trick);
    // A screen of one pixel per logical pixel: the page's zoom makes the whole scale.
    auto pieces = snapshot_pieces(surface, cairo_image_surface_get_width(surface), c.scale,
                                  {browser::look_area(field)});
    cairo_surface_destroy(surface);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 1u);
    const auto& piece = pieces->front();
    // About one pixel per CSS pixel of the area (292 by 80), whatever the scale.
    EXPECT_LE(piece.image.pixels.size(), static_cast<std::size_t>(2 * 292 * 80));
    EXPECT_EQ(browser::judge_look(piece, field), c.sight);
  }
}

TEST(SnapshotPieces, AHugeFieldIsCutToTheBound) {
  const browser::FieldLook field{{10, 10, 2000, 900}, field_marks()};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4200, 2000);
  auto pieces = snapshot_pieces(surface, 4200, 2, {browser::look_area(field)});
  cairo_surface_destroy(surface);
  ASSERT_TRUE(pieces);
  EXPECT_LE(pieces->front().image.pixels.size(), static_cast<std::size_t>(64 * 1024));
}

}  // namespace
}  // namespace tov::platform
