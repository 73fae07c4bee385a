/*
 * Turns a window's reported physical size and its stored interface measures into logical-pixel
 * rectangles for the content views. Both rectangle functions convert by scale first, then subtract
 * the interface's share and the insets. The label functions separately decide which tab's view
 * goes in which pane.
 */
#include "browser/model/layout.h"

#include <algorithm>
#include <cmath>

namespace tov::browser {

namespace {

struct LogicalSize {
  double width;
  double height;
};

LogicalSize logical_size(const WindowMetrics& metrics) {
  const double scale = usable_scale(metrics.scale);
  auto finite_or_zero = [](std::optional<double> v) {
    return v && std::isfinite(*v) && *v > 0 ? *v : 0.0;
  };
  return {finite_or_zero(metrics.inner_width_px) / scale,
          finite_or_zero(metrics.inner_height_px) / scale};
}

std::optional<std::string> label_of(const BrowserWindow& window,
                                    const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (const auto& tab : window.tabs) {
    if (tab.id == *id) return tab.label;
  }
  return std::nullopt;
}

}  // namespace

double usable_scale(std::optional<double> scale) {
  return scale && std::isfinite(*scale) && *scale > 0 ? *scale : 1.0;
}

double stored_measure(double value) {
  return value > 0 ? value : 0.0;
}

Rect content_rect(const WindowMetrics& metrics, const LayoutMeasures& m) {
  const LogicalSize size = logical_size(metrics);
  // At scale 2, 2000 x 1600 physical pixels are 1000 x 800 logical; with chrome 80, panel 300 and
  // no find bar this gives x 8, y 88, width 684, height 704. The find height shortens the area
  // from below, as y does not depend on it.
  return {kContentInset, m.chrome_height + kContentInset,
          std::max(size.width - m.panel_width - 2 * kContentInset, 1.0),
          std::max(size.height - m.chrome_height - m.find_height - 2 * kContentInset, 1.0)};
}

SplitPanes split_panes(const WindowMetrics& metrics, const LayoutMeasures& m) {
  const LogicalSize size = logical_size(metrics);
  const double total = std::max(size.width - m.panel_width - 2 * kContentInset, 1.0);
  // One inset separates the panes: a total of 684 gives two of 338, the right one starting at 354
  // and ending at 692, where the single view would end.
  const double width = std::max((total - kContentInset) * 0.5, 1.0);
  const double height =
      std::max(size.height - m.chrome_height - m.find_height - 2 * kContentInset, 1.0);
  const double y = m.chrome_height + kContentInset;
  return {{kContentInset, y, width, height}, {width + 2 * kContentInset, y, width, height}};
}

LayoutMeasures measures_of(const BrowserWindow& window) {
  return {window.chrome_height, window.panel_width, window.find_height};
}

std::pair<std::optional<std::string>, std::optional<std::string>> split_view_labels(
    const BrowserWindow& window) {
  auto active = label_of(window, window.active_tab);
  auto partner = label_of(window, window.split_partner);
  if (!active || !partner) return {active, partner};
  // Whichever of the two tabs comes first in the strip decides the order, so the scan can stop
  // there.
  for (const auto& tab : window.tabs) {
    if (tab.label == *partner) return {partner, active};
    if (tab.label == *active) break;
  }
  return {active, partner};
}

}  // namespace tov::browser
