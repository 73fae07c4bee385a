#pragma once

// Page tools: the window's page zoom, printing a tab's page, the engine's inspector and the
// window's full screen. The zoom is one factor per window, kept in memory, applied to every
// content web view of the window and taken by the views built for it later.

#include <string_view>

#include "core/command.h"

namespace tov::browser {

enum class ZoomDirection { In, Out, Reset };

inline constexpr double kZoomStep = 1.1;
inline constexpr double kPageZoomMin = 0.25;
inline constexpr double kPageZoomMax = 5.0;

// The factor after one step from `zoom`: clamped to the bounds and rounded to two decimals.
double next_zoom(double zoom, ZoomDirection direction);

// zoom_window, get_zoom, print_tab, toggle_devtools, toggle_fullscreen.
void register_page_tools_commands(CommandTable& table);

}  // namespace tov::browser
