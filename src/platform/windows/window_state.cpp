/*
 * Turns window records into JSON text and back, and holds the rules by which a record changes.
 * Parsing passes every member through a typed reader that yields nothing for a missing, mistyped
 * or out-of-range value, and builds an entry only when all its members were read. Serializing
 * writes the same keys the reader asks for, so the two must change together. Nothing is stored
 * here: callers own the map and the entries.
 */
#include "platform/windows/window_state.h"

#include <limits>

#include "base/json.h"

namespace tov::platform {

namespace {

template <typename T>
std::optional<T> integer_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values are checked apart because reading a huge one as signed would wrap:
  // 18446744073709551615 would become -1 and pass as an x.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(v);
  }
  auto v = it->get<std::int64_t>();
  // For a width, -1 is below the minimum of 0 and gives none. Both limits of T must fit in 64
  // signed bits, as those of the 32-bit types used here do.
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(v);
}

std::optional<bool> bool_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<WindowStateEntry> read_entry(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto width = integer_member<std::uint32_t>(value, "width");
  auto height = integer_member<std::uint32_t>(value, "height");
  auto x = integer_member<std::int32_t>(value, "x");
  auto y = integer_member<std::int32_t>(value, "y");
  auto prev_x = integer_member<std::int32_t>(value, "prev_x");
  auto prev_y = integer_member<std::int32_t>(value, "prev_y");
  auto maximized = bool_member(value, "maximized");
  auto visible = bool_member(value, "visible");
  auto decorated = bool_member(value, "decorated");
  auto fullscreen = bool_member(value, "fullscreen");
  // Tests presence, not value: a width of 0 or a false flag is accepted.
  if (!width || !height || !x || !y || !prev_x || !prev_y || !maximized || !visible || !decorated ||
      !fullscreen)
    return std::nullopt;
  return WindowStateEntry{*width,  *height,    *x,       *y,         *prev_x,
                          *prev_y, *maximized, *visible, *decorated, *fullscreen};
}

}  // namespace

WindowStateMap parse_window_state(std::string_view text) {
  WindowStateMap states;
  // The `false` turns exceptions off; malformed text comes back as a discarded value instead.
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return states;
  for (const auto& [label, value] : root.items())
    if (auto entry = read_entry(value)) states.emplace(label, *entry);
  return states;
}

std::string serialize_window_state(const WindowStateMap& states) {
  OrderedJson root = OrderedJson::object();
  for (const auto& [label, e] : states) {
    OrderedJson entry = OrderedJson::object();
    entry["width"] = e.width;
    entry["height"] = e.height;
    entry["x"] = e.x;
    entry["y"] = e.y;
    entry["prev_x"] = e.prev_x;
    entry["prev_y"] = e.prev_y;
    entry["maximized"] = e.maximized;
    entry["visible"] = e.visible;
    entry["decorated"] = e.decorated;
    entry["fullscreen"] = e.fullscreen;
    root[label] = std::move(entry);
  }
  // With `replace`, a label holding invalid UTF-8 is written with substitute characters; the
  // default handler would throw.
  return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

void record_move(WindowStateEntry& entry, std::int32_t x, std::int32_t y, bool minimized) {
  if (minimized) return;
  // The old position is copied before it is overwritten: from (10, 20), a move to (50, 60) leaves
  // (10, 20) as the previous one.
  entry.prev_x = entry.x;
  entry.prev_y = entry.y;
  entry.x = x;
  entry.y = y;
}

void take_state(WindowStateEntry& entry, const WindowSnapshot& s) {
  entry.maximized = s.maximized;
  if (s.maximized || s.minimized || s.fullscreen) return;
  if (s.width > 0 && s.height > 0) {
    entry.width = s.width;
    entry.height = s.height;
  }
  // Without this test a second snapshot at the same place would overwrite the previous position
  // with the current one. Passing `false` is right because minimized windows returned above.
  if (entry.x != s.x || entry.y != s.y) record_move(entry, s.x, s.y, false);
}

}  // namespace tov::platform
