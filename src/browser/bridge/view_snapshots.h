#pragma once

// What judging a login field by what the view shows needs of the native side: the engine's own
// rendering of the part of a content view's page the user sees, as it is drawn on the screen
// (device pixels at the page's zoom). Taking it changes nothing in the page: no script of the
// page's runs or can tell. Toolkit-free; the GTK implementation lives in
// src/platform/pages/page_tools_gtk.{h,cpp}.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "browser/bridge/pixel_image.h"
#include "browser/common/menu_host.h"

namespace tov::browser {

// A piece of the view's rendering, and how the page's CSS pixels map onto it: a point (x, y) of
// the page's viewport is at (x * scale - left, y * scale - top) in the image.
struct ViewPixels {
  PixelImage image;
  double left = 0;
  double top = 0;
  double scale = 1;
};

// The pieces asked for, in their order, or none when the view could not be rendered (gone,
// hidden, not yet drawn). Runs once, on the main thread.
using SnapshotAnswer = std::function<void(std::optional<std::vector<ViewPixels>>)>;

class ViewSnapshots {
 public:
  virtual ~ViewSnapshots() = default;
  // Renders the visible part of the content view's page once and answers the pieces of it under
  // the areas (in the page's CSS pixels, viewport coordinates), each cut to the view. Any thread;
  // the rendering happens in the engine, and the main thread does not wait for it.
  virtual void snapshot(std::string_view view_label, std::vector<PageRect> areas,
                        SnapshotAnswer done) = 0;
};

}  // namespace tov::browser
