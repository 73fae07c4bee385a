#pragma once

// A site's icon, made small: the bytes a server sent for it, read only when they show an image of a
// kind taken and of a size worth drawing, decoded at the size the tab strip shows, and handed on as
// a small PNG. The kind is told from the bytes here, and only that kind's decoder reads them; every
// frame decoded is checked against the largest size first. The bytes are a page's: hostile. The
// browser runs this in a child process of bounded time and memory
// (platform/site_icons/icon_decode_child.h), never in its own. Toolkit-free apart from gdk-pixbuf,
// which needs no display.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace tov::platform {

// The most bytes of an icon taken at all.
inline constexpr std::size_t kMaxIconBytes = 1024 * 1024;
// The largest side of a pixel image decoded: its full decode costs at most 4 MiB before it is
// made small. Drawings (SVG) are drawn at the small size whatever size they name.
inline constexpr int kMaxIconSide = 1024;
// The strip draws icons at 13 to 16 logical pixels; 32 keeps them sharp at twice the scale.
inline constexpr int kIconPixels = 32;

enum class IconRefusal {
  TooManyBytes,
  TooManyPixels,  // the header names a larger image than worth decoding
  NotAnIcon,      // no image of a kind taken (PNG, JPEG, GIF, ICO, BMP, SVG), or a broken one
  Abandoned,      // the decode ran past its bound of processor time, memory or output
  Late,           // the decode was killed at its wall-clock deadline: nothing is known of the icon
};

// The icon as a PNG no larger than `size` pixels a side (its proportions kept), or why not.
std::variant<std::string, IconRefusal> small_icon_png(std::string_view bytes,
                                                      int size = kIconPixels);

// A PNG as a `data:` address.
std::string png_data_address(std::string_view png);

}  // namespace tov::platform
