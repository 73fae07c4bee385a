// The login field judged from the pixels the engine drew: synthetic renderings of ordinary login
// forms are judged plain, the hostile ones (covers, holes, blends, paint in the page's colour,
// near-transparent paint, clips) unseen.
#include "browser/bridge/field_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

namespace tov::browser {
namespace {

constexpr Rgb kDark{32, 32, 32};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{118, 118, 118};
constexpr Rgb kBlue{48, 80, 255};

struct Canvas {
  PixelImage image;
  Canvas(int width, int height, Rgb ground) {
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, ground);
  }
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int j = std::max(0, y); j < std::min(image.height, y + h); ++j) {
      for (int i = std::max(0, x); i < std::min(image.width, x + w); ++i) {
        image.pixels[static_cast<std::size_t>(j) * image.width + i] = c;
      }
    }
  }
  void frame(int x, int y, int w, int h, int width, Rgb c) {
    fill(x, y, w, width, c);
    fill(x, y + h - width, w, width, c);
    fill(x, y, width, h, c);
    fill(x + w - width, y, width, h, c);
  }
  // Text-like strokes: short bars as glyphs draw them.
  void text(int x, int y, int chars, Rgb c) {
    for (int i = 0; i < chars; ++i) {
      fill(x + i * 8, y, 2, 12, c);
      fill(x + i * 8 + 2, y + 5, 4, 2, c);
    }
  }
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
FieldPlace place(Rgb ground, double scale = 1) {
  return FieldPlace{kLeft * scale, kTop * scale, (kLeft + kWidth) * scale, (kTop + kHeight) * scale,
                    24 * scale, ground};
}
Canvas page(Rgb ground) { return Canvas(kLeft * 2 + kWidth, kTop * 2 + kHeight, ground); }

// A plain field as the engine draws one: a white box with a grey border on the dark page.
Canvas plain_field() {
  Canvas c = page(kDark);
  c.fill(kLeft, kTop, kWidth, kHeight, kWhite);
  c.frame(kLeft, kTop, kWidth, kHeight, 1, kGrey);
  return c;
}

Rgb darker(Rgb c, double by) {
  const auto f = [&](int v) { return static_cast<std::uint8_t>(std::lround(v * (1 - by))); };
  return Rgb{f(c.r), f(c.g), f(c.b)};
}
Rgb grey_of(Rgb c) {
  const auto y = static_cast<std::uint8_t>(std::lround(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b));
  return Rgb{y, y, y};
}

struct Case {
  std::string name;
  std::function<Canvas()> draw;
  FieldPlace field;
  FieldSight sight;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  // ---- Drawn for the user to see ----
  all.push_back({"a plain field on a dark page", plain_field, place(kWhite), FieldSight::Plain});
  all.push_back({"a plain field with text in it", [] {
                   Canvas c = plain_field();
                   c.text(kLeft + 2, kTop + 8, 12, kDark);
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  all.push_back({"a field with a thick border and a focus ring around it", [] {
                   Canvas c = plain_field();
                   c.frame(kLeft, kTop, kWidth, kHeight, 3, kGrey);
                   c.frame(kLeft - 3, kTop - 3, kWidth + 6, kHeight + 6, 2, kBlue);
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  all.push_back({"a borderless input in an outlined box around it", [] {
                   Canvas c = page(kWhite);
                   c.frame(kLeft - 16, kTop - 14, kWidth + 32, kHeight + 28, 1, kGrey);
                   c.fill(kLeft + 12, kTop - 20, 60, 12, kWhite);  // the label's notch
                   c.text(kLeft + 14, kTop - 20, 7, kGrey);
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  all.push_back({"a borderless input in a filled box with a line below", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft - 16, kTop - 14, kWidth + 32, kHeight + 28, Rgb{236, 236, 236});
                   c.fill(kLeft - 16, kTop + kHeight + 12, kWidth + 32, 2, kBlue);
                   return c;
                 },
                 place(Rgb{236, 236, 236}), FieldSight::Plain});
  all.push_back({"a page under a faint tint", [] {
                   Canvas c = plain_field();
                   c.each([](Rgb p, int, int) { return darker(p, 0.03); });
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  all.push_back({"a page under a faint grain", [] {
                   Canvas c = plain_field();
                   std::mt19937 random(7);
                   c.each([&](Rgb p, int, int) { return random() % 3 == 0 ? darker(p, 0.04) : p; });
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
  all.push_back({"a coloured field on a page in grey", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop, kWidth, kHeight, Rgb{232, 240, 254});
                   c.frame(kLeft, kTop, kWidth, kHeight, 1, Rgb{26, 115, 232});
                   c.each([](Rgb p, int, int) { return grey_of(p); });
                   return c;
                 },
                 place(Rgb{232, 240, 254}), FieldSight::Plain});
  all.push_back({"a field with a border 3 pixels wide", [] {
                   Canvas c = plain_field();
                   c.frame(kLeft, kTop, kWidth, kHeight, 3, kGrey);
                   return c;
                 },
                 place(kWhite), FieldSight::Plain});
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
  all.push_back({"covered by a picture of its own size", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft, kTop, kWidth, kHeight, kBlue);
                   c.text(kLeft + 90, kTop + 8, 6, kWhite);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  all.push_back({"covered by a grey picture of its own size", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft, kTop, kWidth, kHeight, Rgb{128, 128, 128});
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  all.push_back({"covered by a yellow picture of its own size", [] {
                   Canvas c = plain_field();
                   c.fill(kLeft, kTop, kWidth, kHeight, Rgb{255, 255, 0});
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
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
  all.push_back({"drawn in the page's own colour", [] { return page(kDark); }, place(kDark),
                 FieldSight::Unseen});
  all.push_back({"near-transparent text and nothing else", [] {
                   Canvas c = page(kDark);
                   c.text(kLeft + 2, kTop + 8, 12, Rgb{37, 37, 37});
                   return c;
                 },
                 place(kDark), FieldSight::Unseen});
  all.push_back({"blended into a white card", [] {
                   Canvas c = page(kDark);
                   c.fill(kLeft - 40, kTop - 40, kWidth + 80, kHeight + 80, kWhite);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  all.push_back({"clipped to its middle", [] {
                   Canvas c = page(kDark);
                   c.fill(kLeft + kWidth / 2 - 4, kTop + kHeight / 2 - 4, 8, 8, kWhite);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  all.push_back({"in the page's colour under a faint grain", [] {
                   Canvas c = page(kWhite);
                   std::mt19937 random(11);
                   c.each([&](Rgb p, int, int) { return random() % 3 == 0 ? darker(p, 0.03) : p; });
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  all.push_back({"only a line below it", [] {
                   Canvas c = page(kWhite);
                   c.fill(kLeft, kTop + kHeight - 1, kWidth, 1, kGrey);
                   return c;
                 },
                 place(kWhite), FieldSight::Unseen});
  all.push_back({"partly outside the view", plain_field,
                 FieldPlace{-10, kTop, kWidth - 10.0, kTop + kHeight, 24, kWhite}, FieldSight::Unseen});
  return all;
}

TEST(FieldPixels, JudgesWhatTheEngineDrew) {
  for (const Case& c : cases()) {
    const Canvas canvas = c.draw();
    EXPECT_EQ(judge_field(canvas.image, c.field), c.sight) << c.name;
  }
}

TEST(FieldPixels, AnImageOfTheWrongSizeShowsNothing) {
  Canvas canvas = plain_field();
  canvas.image.pixels.pop_back();
  EXPECT_EQ(judge_field(canvas.image, place(kWhite)), FieldSight::Unseen);
  EXPECT_EQ(judge_field(PixelImage{}, place(kWhite)), FieldSight::Unseen);
}

}  // namespace
}  // namespace tov::browser
