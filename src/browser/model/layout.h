#pragma once

// Where a window's content web views lie: a rectangle inset from the window's inner area that
// leaves the chrome strip, the side panel and the find bar to the interface. All lengths are
// logical pixels.

#include <optional>
#include <string>
#include <utility>

#include "base/rect.h"
#include "browser/model/browser_state.h"

namespace tov::browser {

using Rect = tov::Rect;

// What the shell reports of a window; unknown values stay empty.
struct WindowMetrics {
  std::optional<double> scale;           // scale factor
  std::optional<double> inner_width_px;  // physical pixels
  std::optional<double> inner_height_px;
};

struct LayoutMeasures {
  double chrome_height = 0;
  double panel_width = 0;
  double find_height = 0;
};

inline constexpr double kContentInset = 8.0;

// A scale factor that is not a positive finite number counts as 1.
double usable_scale(std::optional<double> scale);
// A measure as stored: the value when greater than 0, else 0 (not-a-number included).
double stored_measure(double value);

// The single-view content rectangle, never smaller than 1 x 1.
Rect content_rect(const WindowMetrics& metrics, const LayoutMeasures& measures);

struct SplitPanes {
  Rect left;
  Rect right;
};
// The two side-by-side panes of split view, separated by the inset.
SplitPanes split_panes(const WindowMetrics& metrics, const LayoutMeasures& measures);

LayoutMeasures measures_of(const BrowserWindow& window);

// Web-view labels of split view's left and right panes: the two tabs in their strip order, so
// each pane sits on the side of its tab. Without a partner the active tab has the left pane.
std::pair<std::optional<std::string>, std::optional<std::string>> split_view_labels(
    const BrowserWindow& window);

}  // namespace tov::browser
