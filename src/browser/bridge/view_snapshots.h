#pragma once

// What judging a login field by what the view shows needs of the native side: the engine's own
// rendering of a content view's page, as it is drawn on the screen (device pixels at the page's
// zoom), of the part the user sees or of the whole page. Taking it changes nothing in the page:
// no script of the page's runs or can tell, and the page does not scroll. Toolkit-free; the GTK
// implementation lives in src/platform/pages/page_tools_gtk.{h,cpp}.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "browser/bridge/pixel_image.h"
#include "browser/common/menu_host.h"

namespace tov::browser {

// A piece of the view's rendering, and how the page's CSS pixels map onto it: a point (x, y) of
// the rendered region is at (x * scale - left, y * scale - top) in the image.
struct ViewPixels {
  PixelImage image;
  double left = 0;
  double top = 0;
  double scale = 1;
};

// What is rendered: the visible part of the page (areas in viewport coordinates), or the whole
// page, also where it lies out of view (areas in the page's coordinates, from its top left).
enum class SnapshotRegion : std::uint8_t { Visible, Document };

// The pieces asked for, in their order, or none when the view could not be rendered (gone,
// hidden, not yet drawn). Runs once, on the main thread.
using SnapshotAnswer = std::function<void(std::optional<std::vector<ViewPixels>>)>;

class ViewSnapshots {
 public:
  virtual ~ViewSnapshots() = default;
  // Renders the region of the content view's page once and answers the pieces of it under the
  // areas (in the page's CSS pixels), each cut to the rendering. Any thread; the rendering
  // happens in the engine, and the main thread does not wait for it.
  virtual void snapshot(std::string_view view_label, SnapshotRegion region,
                        std::vector<PageRect> areas, SnapshotAnswer done) = 0;
};

}  // namespace tov::browser
