#pragma once

// An SVG icon rewritten so that drawing it loads nothing: only shapes, text, paint servers,
// clips, masks and filters of the SVG namespace are kept, and every reference they make must
// point inside the document itself. Images (`<image>`, `<feImage>`), references to other
// documents or `data:` addresses (`href`, `url(...)`), style sheet imports, inclusions, scripts,
// foreign content, comments, processing instructions and document types go. The SVG library
// decodes any image a drawing names at its full size whatever size it is drawn at, and follows
// references to other documents: neither may happen to a page's icon. Toolkit-free (GLib).

#include <optional>
#include <string>
#include <string_view>

namespace tov::platform {

// The drawing, safe to hand to the SVG library; none when the bytes are not well-formed XML
// (UTF-8, the predefined entities only) whose root is an `svg` element.
std::optional<std::string> drawable_svg(std::string_view bytes);

}  // namespace tov::platform
