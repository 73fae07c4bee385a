#pragma once

// A display-free rendering of a view, for the proof that a fill shows: every area asked for is a
// white field on a dark page; once the page bridge has been asked to write the proof's letters
// (its last script was the "ink" stage), or has written the login and is looked at again, the
// field shows glyph-like strokes across it, unless the text is `hidden` (a cover, transparent
// text: the field looks the same either way) or, after the fill, `hidden_after_fill`. A
// `moving_ground` changes the field's ground from one rendering to the next.

#include <string>
#include <vector>

#include "browser/bridge/view_snapshots.h"
#include "fake_page_tools.h"

namespace tov::browser::testing {

class FakeViewSnapshots : public ViewSnapshots {
 public:
  explicit FakeViewSnapshots(std::shared_ptr<FakePageTools> tools) : m_tools(std::move(tools)) {}

  void snapshot(std::string_view label, SnapshotRegion region, std::vector<PageRect> areas,
                SnapshotAnswer done) override {
    views.emplace_back(label);
    regions.push_back(region);
    if (refuse) return done(std::nullopt);
    const std::string last = m_tools->scripts.empty() ? "" : m_tools->scripts.back().second;
    const bool letters = last.find("'ink'") != std::string::npos
                             ? !hidden
                             : last.find("__tovrelinLook(") != std::string::npos && !hidden_after_fill;
    const auto ground = static_cast<std::uint8_t>(moving_ground ? 255 - 40 * (views.size() % 3) : 255);
    std::vector<ViewPixels> pieces;
    for (const PageRect& area : areas) {
      ViewPixels piece;
      piece.left = area.left;
      piece.top = area.top;
      piece.image.width = static_cast<int>(area.width);
      piece.image.height = static_cast<int>(area.height);
      for (int y = 0; y < piece.image.height; ++y) {
        for (int x = 0; x < piece.image.width; ++x) {
          // Strokes 2 px wide every 8 px, 12 px tall, from 4 px in: a row of letters.
          const bool glyph = letters && x >= 4 && x < piece.image.width - 4 && (x - 4) % 8 < 2 &&
                             y >= piece.image.height / 2 - 6 && y < piece.image.height / 2 + 6;
          piece.image.pixels.push_back(glyph ? Rgb{20, 20, 20} : Rgb{ground, ground, ground});
        }
      }
      pieces.push_back(std::move(piece));
    }
    done(std::move(pieces));
  }

  bool hidden = false;
  bool hidden_after_fill = false;
  bool moving_ground = false;
  bool refuse = false;
  std::vector<std::string> views;
  std::vector<SnapshotRegion> regions;

 private:
  std::shared_ptr<FakePageTools> m_tools;
};

// The bridge's answer to a stage of the proof for fields at `box` (the same for each), with a
// font of 16 CSS pixels, in a viewport of 1000 by 700 at the page's top of a page as large;
// a field left out is null. `written`: the look's answer, each field drawing its text across
// its width.
inline std::string places_answer(const PageRect& box, bool user = true, bool password = true,
                                 bool written = false) {
  std::string place = "{\"left\":" + std::to_string(box.left) + ",\"top\":" + std::to_string(box.top) +
                      ",\"width\":" + std::to_string(box.width) +
                      ",\"height\":" + std::to_string(box.height) + ",\"font\":16";
  if (written) {
    place += ",\"text\":{\"start\":" + std::to_string(box.left + 4) +
             ",\"end\":" + std::to_string(box.left + box.width - 4) + "}";
  }
  place += "}";
  return std::string("{\"user\":") + (user ? place : "null") +
         ",\"password\":" + (password ? place : "null") +
         ",\"view\":{\"x\":0,\"y\":0,\"width\":1000,\"height\":700,\"pageWidth\":1000,"
         "\"pageHeight\":700}}";
}

}  // namespace tov::browser::testing
