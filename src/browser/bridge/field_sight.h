#pragma once

// Whether the user can see the login fields of a request of the page bridge's, judged from the
// pixels the engine draws (field_pixels.h) and not from the page's styles: the bridge says where
// each field stands and what ground its styles give it, the view's own rendering says what the
// user sees there. Asked when the chooser would open and again at the fill; nothing in the page
// changes or runs for it. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browser/bridge/field_pixels.h"
#include "browser/bridge/view_snapshots.h"
#include "browser/common/menu_host.h"
#include "core/app.h"

namespace tov::browser {

// How far around a field, in the page's CSS pixels, the box it is drawn in may lie.
inline constexpr double kFieldMargin = 24;

// Which fields of the request the user can see.
struct FieldsInSight {
  bool anchor = false;
  bool username = false;
  bool password = false;
};

// Reads where the request's fields stand, renders the view once and judges each field. Nothing
// is in sight when the bridge, the view or its rendering gives no answer. `done` runs once, on
// the main thread.
void judge_fields_in_sight(App& app, std::string view_label, std::uint32_t ask,
                           std::function<void(FieldsInSight)> done);

// ---- The pieces, for tests ------------------------------------------------------------------

// Where a field stands in the page's viewport and what its styles draw there, in CSS pixels.
struct FieldLook {
  PageRect box;
  FieldMarks marks;
};
struct RequestLooks {
  std::optional<FieldLook> anchor;
  std::optional<FieldLook> username;
  std::optional<FieldLook> password;
};
// The script that reads the looks of the request `ask`'s fields in the bridge's world.
std::string looks_script(std::uint32_t ask);
// The bridge's answer, read strictly; none for anything else.
std::optional<RequestLooks> read_looks(std::string_view json);
// The area of the view to render for a field: its box and the margin around it.
PageRect look_area(const FieldLook& look);
// The field judged in the piece of the view's rendering under its area.
FieldSight judge_look(const ViewPixels& pixels, const FieldLook& look);

}  // namespace tov::browser
