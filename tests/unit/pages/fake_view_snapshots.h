#pragma once

// A display-free rendering of a view: every area asked for shows, at its middle, a plain login
// field (a white box with a grey border on a dark page) of the size the area was asked for, or,
// with `hidden`, nothing but the dark page.

#include <string>
#include <vector>

#include "browser/bridge/field_sight.h"
#include "browser/bridge/view_snapshots.h"

namespace tov::browser::testing {

class FakeViewSnapshots : public ViewSnapshots {
 public:
  void snapshot(std::string_view label, std::vector<PageRect> areas, SnapshotAnswer done) override {
    views.emplace_back(label);
    if (refuse) return done(std::nullopt);
    std::vector<ViewPixels> pieces;
    for (const PageRect& area : areas) {
      ViewPixels piece;
      piece.left = area.left;
      piece.top = area.top;
      piece.image.width = static_cast<int>(area.width);
      piece.image.height = static_cast<int>(area.height);
      const int around = static_cast<int>(kFieldMargin + 2);
      for (int y = 0; y < piece.image.height; ++y) {
        for (int x = 0; x < piece.image.width; ++x) {
          const bool inside = !hidden && x >= around && y >= around &&
                              x < piece.image.width - around && y < piece.image.height - around;
          const bool edge = inside && (x == around || y == around ||
                                       x == piece.image.width - around - 1 ||
                                       y == piece.image.height - around - 1);
          piece.image.pixels.push_back(edge     ? Rgb{118, 118, 118}
                                       : inside ? Rgb{255, 255, 255}
                                                : Rgb{32, 32, 32});
        }
      }
      pieces.push_back(std::move(piece));
    }
    done(std::move(pieces));
  }

  bool hidden = false;
  bool refuse = false;
  std::vector<std::string> views;
};

// The bridge's answer for fields at `box` (the same for each), each a white box with a grey
// border of one pixel, as the fake rendering draws; a field left out is null.
inline std::string looks_answer(const PageRect& box, bool anchor = true, bool user = true,
                                bool password = true) {
  const std::string look = "{\"left\":" + std::to_string(box.left) +
                           ",\"top\":" + std::to_string(box.top) +
                           ",\"width\":" + std::to_string(box.width) +
                           ",\"height\":" + std::to_string(box.height) +
                           ",\"ground\":[255,255,255],\"own\":[255,255,255,1]" +
                           ",\"border\":[[1,118,118,118,1],[1,118,118,118,1],[1,118,118,118,1]," +
                           "[1,118,118,118,1]],\"radius\":[0,0,0,0],\"inset\":[3,3,3,3]" +
                           ",\"text\":null,\"outline\":null,\"frame\":[]}";
  return std::string("{\"anchor\":") + (anchor ? look : "null") +
         ",\"user\":" + (user ? look : "null") + ",\"password\":" + (password ? look : "null") + "}";
}

}  // namespace tov::browser::testing
