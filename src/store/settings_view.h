#pragma once

// The settings view the interface reads (`BrowserSettings`) and the conversions of the setters'
// arguments.

#include <optional>
#include <string>

#include "base/json.h"

namespace tov::store {

class Store;

inline constexpr double kZoomMin = 0.25;
inline constexpr double kZoomMax = 5.0;

// Built afresh from the store, one short hold of the settings lock per value.
OrderedJson browser_settings(Store& store);

// A value that is not finite becomes 1.0; others are kept within kZoomMin..kZoomMax.
double clamp_default_zoom(double zoom);
// None, or a text that is only white space, gives none; other texts are kept untrimmed.
std::optional<std::string> normalize_homepage(std::optional<std::string> homepage);

}  // namespace tov::store
