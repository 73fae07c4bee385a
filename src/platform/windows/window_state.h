#pragma once

// The remembered geometry of windows (".window-state.json" in the configuration directory),
// without the toolkit: the records, the file's text and the update rules.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tov::platform {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

struct WindowStateEntry {
  std::uint32_t width = 0;  // content area, physical pixels
  std::uint32_t height = 0;
  std::int32_t x = 0;  // outer frame, physical pixels
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  // Written for completeness; the keeper neither keeps nor applies these three.
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowStateEntry&) const = default;
};

// By window label.
using WindowStateMap = std::map<std::string, WindowStateEntry, std::less<>>;

// Reads the file's text. A text that is not a JSON object gives an empty map; an entry with a
// missing or mistyped key is left out, the others are kept.
WindowStateMap parse_window_state(std::string_view text);

// The file's text: an object by label, each entry with its ten keys in order, indented by two.
std::string serialize_window_state(const WindowStateMap& states);

// A move of the window's outer frame. Ignored while the window is minimized.
void record_move(WindowStateEntry& entry, std::int32_t x, std::int32_t y, bool minimized);

// What the window shows when its state is taken.
struct WindowSnapshot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
};

// Takes a window's state: the maximized flag always; size (when both dimensions are non-zero)
// and position only while the window is neither maximized, minimized nor full screen. A new
// position is a move: the previous one is kept as `prev_x`, `prev_y`.
void take_state(WindowStateEntry& entry, const WindowSnapshot& snapshot);

}  // namespace tov::platform
