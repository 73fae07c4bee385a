// Whether text written into a login field shows there, from three renderings of the view (blank,
// letters, blank again): the letters of ordinary fields of any look (white, dark, tinted, a
// password's dots, a zoomed page) show; a field whose letters the user cannot see (covered, in
// the ground's colour, veiled, through a hole, only a caret or a line that moved, on a ground
// that moves by itself, or that keeps what it drew once the letters go) does not. And whether the
// login written shows there once the page has taken it: not where a cover came back over it.
#include "browser/bridge/written_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tov::browser {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{32, 33, 36};
constexpr Rgb kPage{32, 32, 32};

// The field's inside is at (40, 40), 240 by 28 CSS pixels, in a piece with 40 around it.
constexpr int kLeft = 40, kTop = 40, kWidth = 240, kHeight = 28;

struct Picture {
  ViewPixels piece;
  explicit Picture(Rgb ground, double scale = 1) {
    piece.scale = scale;
    piece.image.width = static_cast<int>(std::lround((kWidth + 2 * kLeft) * scale));
    piece.image.height = static_cast<int>(std::lround((kHeight + 2 * kTop) * scale));
    piece.image.pixels.assign(static_cast<std::size_t>(piece.image.width) * piece.image.height, kPage);
    fill(kLeft, kTop, kWidth, kHeight, ground);
  }
  // In CSS pixels.
  void fill(double x, double y, double w, double h, Rgb c) {
    const double s = piece.scale;
    for (int j = static_cast<int>(y * s); j < static_cast<int>((y + h) * s); ++j) {
      for (int i = static_cast<int>(x * s); i < static_cast<int>((x + w) * s); ++i) {
        if (i >= 0 && j >= 0 && i < piece.image.width && j < piece.image.height) {
          piece.image.pixels[static_cast<std::size_t>(j) * piece.image.width + i] = c;
        }
      }
    }
  }
  // `count` letters M of a 16 px font from the field's text start: two stems and a V between.
  void letters(int count, Rgb c, double from = kLeft + 4) {
    for (int n = 0; n < count; ++n) {
      const double x = from + n * 13;
      fill(x, kTop + 8, 2, 12, c);
      fill(x + 10, kTop + 8, 2, 12, c);
      for (int k = 0; k < 8; ++k) fill(x + 2 + k, kTop + 8 + (k < 4 ? 2 * k : 14 - 2 * k), 1, 2, c);
    }
  }
  // A password field's dots: discs of 6 px, 9 px apart.
  void dots(int count, Rgb c) {
    for (int n = 0; n < count; ++n) {
      for (int dy = 0; dy < 6; ++dy) {
        for (int dx = 0; dx < 6; ++dx) {
          const double rx = dx - 2.5, ry = dy - 2.5;
          if (rx * rx + ry * ry <= 9) fill(kLeft + 4 + n * 9 + dx, kTop + 11 + dy, 1, 1, c);
        }
      }
    }
  }
  // Paint over the whole piece, at `alpha`.
  void veil(Rgb c, double alpha) {
    for (Rgb& p : piece.image.pixels) {
      const auto mix = [&](int top, int under) {
        return static_cast<std::uint8_t>(std::lround(alpha * top + (1 - alpha) * under));
      };
      p = Rgb{mix(c.r, p.r), mix(c.g, p.g), mix(c.b, p.b)};
    }
  }
};

WrittenField field(double font = 16) { return WrittenField{{kLeft, kTop, kWidth, kHeight}, font}; }

struct Case {
  std::string name;
  std::function<Picture()> blank;
  std::function<Picture()> ink;
  TextSight sight;
  double font = 16;
  // The blank again, when it is not drawn as the first.
  std::function<Picture()> blank_again = nullptr;
};

ProofPieces pieces_of(const Picture& blank, const Picture& ink, const Picture& again) {
  return ProofPieces{blank.piece, ink.piece, again.piece};
}

std::vector<Case> cases() {
  const auto on = [](Rgb ground) { return [ground] { return Picture(ground); }; };
  const auto written = [](Rgb ground, Rgb text) {
    return [ground, text] {
      Picture p(ground);
      p.letters(12, text);
      return p;
    };
  };
  return {
      {"dark letters on a white field", on(kWhite), written(kWhite, kBlack), TextSight::Plain},
      {"light letters on a dark grey field a little lighter than the page", on(Rgb{41, 42, 45}),
       written(Rgb{41, 42, 45}, Rgb{232, 234, 237}), TextSight::Plain},
      {"a filled field tinted #f5f7fa", on(Rgb{245, 247, 250}), written(Rgb{245, 247, 250}, kBlack),
       TextSight::Plain},
      {"grey letters (#757575) on white", on(kWhite), written(kWhite, Rgb{117, 117, 117}),
       TextSight::Plain},
      {"white letters on a pale frosted field", on(Rgb{204, 206, 220}), written(Rgb{204, 206, 220}, kWhite),
       TextSight::Plain},
      {"a password's one dot, then twelve",
       [] {
         Picture p(kWhite);
         p.dots(1, kBlack);
         return p;
       },
       [] {
         Picture p(kWhite);
         p.dots(12, kBlack);
         return p;
       },
       TextSight::Plain},
      {"three letters at the field's start, the rest of it covered",
       [] { return Picture(kWhite); },
       [] {
         Picture p(kWhite);
         p.letters(3, kBlack);
         p.fill(kLeft + 42, kTop, kWidth - 42, kHeight, kPage);
         return p;
       },
       TextSight::Plain, 16},
      {"nothing changes: covered, or text in transparent paint", on(kWhite), on(kWhite),
       TextSight::Unseen},
      {"letters nearly in the ground's colour", on(kWhite), written(kWhite, Rgb{236, 236, 236}),
       TextSight::Unseen},
      {"letters under a veil of the page's colour at 90 %",
       [] {
         Picture p(kWhite);
         p.veil(kPage, 0.9);
         return p;
       },
       [] {
         Picture p(kWhite);
         p.letters(12, kBlack);
         p.veil(kPage, 0.9);
         return p;
       },
       TextSight::Unseen},
      {"letters through a hole 3 px wide in a cover",
       [] {
         Picture p(kWhite);
         p.fill(0, 0, 400, 200, kPage);
         p.fill(kLeft + 4, kTop, 3, kHeight, kWhite);
         return p;
       },
       [] {
         Picture p(kWhite);
         p.letters(12, kBlack);
         p.fill(0, 0, kLeft + 4, 200, kPage);
         p.fill(kLeft + 7, 0, 400, 200, kPage);
         return p;
       },
       TextSight::Unseen},
      {"only the caret moved",
       [] {
         Picture p(kWhite);
         p.fill(kLeft + 5, kTop + 6, 1, 16, kBlack);
         return p;
       },
       [] {
         Picture p(kWhite);
         p.fill(kLeft + 160, kTop + 6, 1, 16, kBlack);
         return p;
       },
       TextSight::Unseen},
      {"a line drawn across the field",
       on(kWhite),
       [] {
         Picture p(kWhite);
         p.fill(kLeft, kTop + kHeight - 2, kWidth, 2, Rgb{26, 115, 232});
         return p;
       },
       TextSight::Unseen},
      {"transparent letters on a ground that moves by itself (a gradient sliding along)",
       [] {
         Picture p(kWhite);
         for (int x = 0; x < kWidth; x += 20) p.fill(kLeft + x, kTop, 10, kHeight, Rgb{120, 60, 200});
         return p;
       },
       [] {
         Picture p(kWhite);
         for (int x = 7; x < kWidth; x += 20) p.fill(kLeft + x, kTop, 10, kHeight, Rgb{120, 60, 200});
         return p;
       },
       TextSight::Unseen, 16,
       [] {
         Picture p(kWhite);
         for (int x = 14; x < kWidth; x += 20) p.fill(kLeft + x, kTop, 10, kHeight, Rgb{120, 60, 200});
         return p;
       }},
      {"what the page drew with the letters stays once they go", on(kWhite), written(kWhite, kBlack),
       TextSight::Unseen, 16, written(kWhite, kBlack)},
      {"a caret that blinks off between the blank renderings, letters shown",
       [] {
         Picture p(kWhite);
         p.fill(kLeft + 4, kTop + 6, 1, 16, kBlack);
         return p;
       },
       written(kWhite, kBlack), TextSight::Plain, 16, on(kWhite)},
  };
}

TEST(WrittenText, ShowsWhereTheLettersPlainlyAppearAndGoAgain) {
  for (const Case& c : cases()) {
    const Picture again = c.blank_again ? c.blank_again() : c.blank();
    EXPECT_EQ(judge_written_text(pieces_of(c.blank(), c.ink(), again), field(c.font)), c.sight)
        << c.name;
  }
}

TEST(WrittenText, AZoomedPageIsJudgedAlike) {
  for (const double scale : {0.5, 2.0, 3.0}) {
    Picture blank(kWhite, scale), ink(kWhite, scale);
    ink.letters(12, kBlack);
    EXPECT_EQ(judge_written_text(pieces_of(blank, ink, blank), field()), TextSight::Plain) << scale;
    EXPECT_EQ(judge_written_text(pieces_of(blank, blank, blank), field()), TextSight::Unseen) << scale;
  }
}

TEST(WrittenText, PiecesThatDoNotMatchShowNothing) {
  Picture blank(kWhite), ink(kWhite);
  ink.letters(12, kBlack);
  ViewPixels shifted = ink.piece;
  shifted.left = 3;
  ViewPixels cut = ink.piece;
  cut.image.pixels.pop_back();
  EXPECT_EQ(judge_written_text({blank.piece, shifted, blank.piece}, field()), TextSight::Unseen);
  EXPECT_EQ(judge_written_text({blank.piece, cut, blank.piece}, field()), TextSight::Unseen);
  EXPECT_EQ(judge_written_text({blank.piece, ink.piece, shifted}, field()), TextSight::Unseen);
  EXPECT_EQ(judge_written_text({}, field()), TextSight::Unseen);
  EXPECT_EQ(judge_written_text(pieces_of(blank, ink, blank), field(0)), TextSight::Unseen);
  // A field wholly outside the pieces.
  EXPECT_EQ(judge_written_text(pieces_of(blank, ink, blank), WrittenField{{900, 900, 240, 28}, 16, {}}),
            TextSight::Unseen);
}

// The login written, looked at once the page has taken it: the field as the proof saw it blank,
// then holding `count` letters from its text start, as the bridge measures them (13 px each).
struct LookCase {
  std::string name;
  std::function<Picture()> filled;
  TextSight sight;
  int count = 3;
};

TEST(WrittenLogin, ShowsWhereItsOwnTextStandsAndNothingNewBesideIt) {
  const auto with_login = [](int count) {
    Picture p(kWhite);
    p.letters(count, kBlack);
    return p;
  };
  const std::vector<LookCase> cases = {
      {"the user name shows", [&] { return with_login(3); }, TextSight::Plain},
      {"a long password's dots show across the field",
       [] {
         Picture p(kWhite);
         p.dots(24, kBlack);
         return p;
       },
       TextSight::Plain, 17},
      {"one letter, and the caret after it",
       [] {
         Picture p(kWhite);
         p.letters(1, kBlack);
         p.fill(kLeft + 18, kTop + 6, 1, 16, kBlack);
         return p;
       },
       TextSight::Plain, 1},
      {"a label of the page's inside the field floats away as the field takes its value",
       [&] { return with_login(3); }, TextSight::Plain},
      {"transparent once written (a style for the value the proof never had)",
       [] { return Picture(kWhite); }, TextSight::Unseen},
      {"a cover in the field's own look, reading other words, back over it",
       [&] { return with_login(12); }, TextSight::Unseen},
      {"a cover of another ground, reading other words, back over it",
       [] {
         Picture p(kWhite);
         p.fill(kLeft, kTop, kWidth, kHeight, Rgb{250, 235, 180});
         p.letters(9, kBlack);
         return p;
       },
       TextSight::Unseen},
      {"the field takes a tint of its own as it gets its value",
       [] {
         Picture p(Rgb{250, 235, 180});
         p.letters(3, kBlack);
         return p;
       },
       TextSight::Plain},
  };
  // The proof saw the field blank (a label at its start in one case), with letters, and blank.
  Picture blank(kWhite), ink(kWhite);
  ink.letters(12, kBlack);
  Picture labelled(kWhite);
  labelled.letters(9, Rgb{117, 117, 117});
  for (const LookCase& c : cases) {
    const bool label = c.name.find("label") != std::string::npos;
    const Picture& bare = label ? labelled : blank;
    WrittenField f = field();
    f.text = TextSpan{kLeft + 4, kLeft + 4 + 13.0 * c.count};
    if (c.count > 12) f.text = TextSpan{kLeft + 4, kLeft + kWidth - 4};
    EXPECT_EQ(judge_written_login(pieces_of(bare, ink, bare), c.filled().piece, f), c.sight) << c.name;
  }
  // Without where the text stands, or with pieces of another place, nothing is told shown.
  EXPECT_EQ(judge_written_login(pieces_of(blank, ink, blank), with_login(3).piece, field()),
            TextSight::Unseen);
  ViewPixels shifted = with_login(3).piece;
  shifted.top = 2;
  WrittenField f = field();
  f.text = TextSpan{kLeft + 4, kLeft + 43};
  EXPECT_EQ(judge_written_login(pieces_of(blank, ink, blank), shifted, f), TextSight::Unseen);
}

}  // namespace
}  // namespace tov::browser
