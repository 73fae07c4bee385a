// The pieces of a view's rendering a fill's proof is judged in: at any zoom or screen scale a
// piece holds a bounded number of pixels, and letters written into a plain field show in it while
// those under a cover or a veil do not.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "browser/bridge/written_text.h"
#include "platform/pages/page_tools_gtk.h"

namespace tov::platform {
namespace {

enum class Trick { None, Cover, Veil };

// A view showing, at `scale` rendering pixels per CSS pixel, a dark page with a white field of
// 240 by 28 at (60, 60) with a grey border of one CSS pixel, holding (`letters`) a row of dark
// bars as a row of letters draws them.
cairo_surface_t* rendering(double scale, Trick trick, bool letters) {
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
  if (letters) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    for (int i = 0; i < 12; ++i) cairo_rectangle(cr, 65 + i * 13, 68, 11, 12);
    cairo_fill(cr);
  }
  if (trick == Trick::Cover) {
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
    cairo_rectangle(cr, 20, 40, 320, 70);
    cairo_fill(cr);
  } else if (trick == Trick::Veil) {
    cairo_set_source_rgba(cr, 0.12, 0.12, 0.12, 0.9);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  return surface;
}

std::vector<browser::ViewPixels> pieces_of(double scale, Trick trick, bool letters,
                                           const browser::PageRect& area) {
  cairo_surface_t* surface = rendering(scale, trick, letters);
  // A screen of one pixel per logical pixel: the page's zoom makes the whole scale.
  auto pieces = snapshot_pieces(surface, cairo_image_surface_get_width(surface), scale, {area});
  cairo_surface_destroy(surface);
  return pieces ? *pieces : std::vector<browser::ViewPixels>{};
}

TEST(SnapshotPieces, APieceIsBoundedAndJudgedAlikeAtAnyScale) {
  const browser::WrittenField field{{61, 61, 238, 26}, 16};
  struct Case {
    double scale;
    Trick trick;
    browser::TextSight sight;
  };
  const Case cases[] = {
      {1, Trick::None, browser::TextSight::Plain},  {2, Trick::None, browser::TextSight::Plain},
      {3, Trick::None, browser::TextSight::Plain},  {5, Trick::None, browser::TextSight::Plain},
      {2, Trick::Cover, browser::TextSight::Unseen}, {5, Trick::Cover, browser::TextSight::Unseen},
      {2, Trick::Veil, browser::TextSight::Unseen},  {4, Trick::Veil, browser::TextSight::Unseen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", trick " << static_cast<int>(c.trick));
    const auto blank = pieces_of(c.scale, c.trick, false, field.box);
    const auto ink = pieces_of(c.scale, c.trick, true, field.box);
    ASSERT_EQ(blank.size(), 1u);
    ASSERT_EQ(ink.size(), 1u);
    // About one pixel per CSS pixel of the area, whatever the scale.
    EXPECT_LE(ink.front().image.pixels.size(), static_cast<std::size_t>(2 * 238 * 26));
    EXPECT_EQ(browser::judge_written_text({blank.front(), ink.front(), blank.front()}, field), c.sight);
  }
}

TEST(SnapshotPieces, AHugeFieldIsCutToTheBound) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4200, 2000);
  auto pieces = snapshot_pieces(surface, 4200, 2, {browser::PageRect{10, 10, 2000, 900}});
  cairo_surface_destroy(surface);
  ASSERT_TRUE(pieces);
  EXPECT_LE(pieces->front().image.pixels.size(), static_cast<std::size_t>(64 * 1024));
}

}  // namespace
}  // namespace tov::platform
