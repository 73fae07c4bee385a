/*
 * Decides which of a request's three fields the user can see, by setting the styles the bridge
 * reports against a rendering of the view. judge_fields_in_sight fetches the looks, read_looks
 * parses them, look_area gives the piece to render around each, and judge_look moves a look into
 * its piece's pixels for judge_field. Pieces carry no name, so they are matched to looks by order:
 * anchor, username, password, with absent ones skipped. One malformed value drops the whole
 * answer, and nothing is then in sight.
 */
#include "browser/bridge/field_sight.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "base/json.h"
#include "browser/page_tools/page_tools_host.h"

namespace tov::browser {

namespace {

// Far beyond any page a view can show.
constexpr double kMaxCoordinate = 1e6;

// A missing key, a non-number and a value out of range all give none. Negative positions pass,
// since a field may lie above or left of the viewport.
std::optional<double> coordinate(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!(std::isfinite(value) && value > -kMaxCoordinate && value < kMaxCoordinate)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> length(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double v = value.get<double>();
  if (!(std::isfinite(v) && v >= 0 && v < kMaxCoordinate)) return std::nullopt;
  return v;
}

// Reads three items without checking the list's size, so the caller must have done so. 256 is
// refused here because the cast to eight bits would wrap it to 0.
std::optional<Rgb> colour_of(const Json& list, std::size_t from) {
  std::uint8_t channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& c = list[from + i];
    if (!c.is_number_integer() || c.get<std::int64_t>() < 0 || c.get<std::int64_t>() > 255) {
      return std::nullopt;
    }
    channels[i] = static_cast<std::uint8_t>(c.get<std::int64_t>());
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

// [r, g, b, alpha] from `from` on.
std::optional<Paint> paint_of(const Json& list, std::size_t from) {
  // The paint must end the list: with `from` 1, as for a border side, exactly five items.
  if (!list.is_array() || list.size() != from + 4) return std::nullopt;
  auto colour = colour_of(list, from);
  const Json& a = list[from + 3];
  if (!colour || !a.is_number()) return std::nullopt;
  const double alpha = a.get<double>();
  if (!(alpha >= 0 && alpha <= 1)) return std::nullopt;
  return Paint{*colour, alpha};
}

// On failure `out` may already hold the first lengths, so the caller must give up the marks it
// belongs to.
bool four_lengths(const Json& object, std::string_view key, std::array<double, 4>& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = length((*it)[i]);
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

std::optional<FieldMarks> marks_of(const Json& look) {
  FieldMarks marks;
  auto ground = look.find("ground");
  auto own = look.find("own");
  auto border = look.find("border");
  auto text = look.find("text");
  if (ground == look.end() || own == look.end() || border == look.end() || text == look.end()) {
    return std::nullopt;
  }
  // Null is a real answer, a ground the styles cannot tell, and leaves the optional empty. A
  // malformed ground must not pass for that, so it ends the reading.
  if (!ground->is_null()) {
    if (!ground->is_array() || ground->size() != 3) return std::nullopt;
    marks.ground = colour_of(*ground, 0);
    if (!marks.ground) return std::nullopt;
  }
  auto own_paint = paint_of(*own, 0);
  if (!own_paint) return std::nullopt;
  marks.own = *own_paint;
  if (!border->is_array() || border->size() != 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    const Json& side = (*border)[i];
    auto paint = paint_of(side, 1);
    // Worked out before the paint's result is looked at, so it needs its own test that there is a
    // first item to read.
    auto width = side.is_array() && !side.empty() ? length(side[0]) : std::nullopt;
    if (!paint || !width) return std::nullopt;
    marks.border_widths[i] = *width;
    marks.borders[i] = *paint;
  }
  if (!four_lengths(look, "radius", marks.radii) || !four_lengths(look, "inset", marks.insets)) {
    return std::nullopt;
  }
  if (!text->is_null()) {
    marks.text = paint_of(*text, 0);
    if (!marks.text) return std::nullopt;
  }
  // [offset, r, g, b, alpha], the offset any finite number within the page.
  auto outline = look.find("outline");
  if (outline == look.end()) return std::nullopt;
  if (!outline->is_null()) {
    // Order matters: paint_of proves a list of five before item 0 is read as the offset.
    marks.outline = paint_of(*outline, 1);
    if (!marks.outline || !(*outline)[0].is_number()) return std::nullopt;
    marks.outline_offset = (*outline)[0].get<double>();
    if (!(std::isfinite(marks.outline_offset) && std::abs(marks.outline_offset) < kMaxCoordinate)) {
      return std::nullopt;
    }
  }
  // At most a few lines, each [left, top, right, bottom, r, g, b, alpha] in the viewport.
  auto frame = look.find("frame");
  if (frame == look.end() || !frame->is_array() || frame->size() > 8) return std::nullopt;
  for (const Json& line : *frame) {
    if (!line.is_array() || line.size() != 8) return std::nullopt;
    double at[4];
    for (std::size_t i = 0; i < 4; ++i) {
      if (!line[i].is_number()) return std::nullopt;
      at[i] = line[i].get<double>();
      if (!(std::isfinite(at[i]) && std::abs(at[i]) < kMaxCoordinate)) return std::nullopt;
    }
    auto paint = paint_of(line, 4);
    if (!paint || at[2] < at[0] || at[3] < at[1]) return std::nullopt;
    marks.frame.push_back(FieldMarks::Line{at[0], at[1], at[2], at[3], *paint});
  }
  return marks;
}

// A look, or none for a null (a field the bridge already finds unseen, or no such field).
// Anything else malformed makes the whole answer unreadable.
std::optional<std::optional<FieldLook>> look_of(const Json& answer, std::string_view key) {
  auto it = answer.find(key);
  if (it == answer.end()) return std::nullopt;
  if (it->is_null()) return std::optional<FieldLook>();
  const Json& look = *it;
  // Twelve is the four coordinates here and the eight keys marks_of reads. As all of those are
  // required, an extra key makes the count wrong and the answer unreadable.
  if (!look.is_object() || look.size() != 12) return std::nullopt;
  auto left = coordinate(look, "left");
  auto top = coordinate(look, "top");
  auto width = coordinate(look, "width");
  auto height = coordinate(look, "height");
  if (!left || !top || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  auto marks = marks_of(look);
  if (!marks) return std::nullopt;
  return std::optional<FieldLook>(FieldLook{PageRect{*left, *top, *width, *height}, *marks});
}

}  // namespace

// Where the bridge's function is absent or throws, the script gives null, which read_looks refuses
// because it is not an object.
std::string looks_script(std::uint32_t ask) {
  return "(function(){try{if(typeof window.__tovrelinLooks!=='function')return null;"
         "return window.__tovrelinLooks(" +
         std::to_string(ask) + ");}catch(e){return null;}})()";
}

std::optional<RequestLooks> read_looks(std::string_view json) {
  Json answer = Json::parse(json.begin(), json.end(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || answer.size() != 3) return std::nullopt;
  auto anchor = look_of(answer, "anchor");
  auto username = look_of(answer, "user");
  auto password = look_of(answer, "password");
  if (!anchor || !username || !password) return std::nullopt;
  return RequestLooks{*anchor, *username, *password};
}

// Grows the box by 26 on each side: left 100 and width 200 give an area at left 74, 252 wide. It
// may reach past the viewport, with a negative left or top.
PageRect look_area(const FieldLook& look) {
  const double around = kFieldMargin + 2;
  return PageRect{look.box.left - around, look.box.top - around, look.box.width + 2 * around,
                  look.box.height + 2 * around};
}

FieldSight judge_look(const ViewPixels& pixels, const FieldLook& look) {
  // Page positions are scaled first and then shifted by the piece's corner, which is therefore
  // counted in image pixels. At scale 2 a left of 100 becomes 200, and in a piece starting at 148
  // the field's left is 52.
  const double s = pixels.scale;
  FieldPlace place{look.box.left * s - pixels.left,
                   look.box.top * s - pixels.top,
                   (look.box.left + look.box.width) * s - pixels.left,
                   (look.box.top + look.box.height) * s - pixels.top,
                   kFieldMargin * s,
                   look.marks};
  // Widths, radii and insets are lengths, so they are scaled but not shifted; the frame lines
  // below are positions and take both steps.
  for (auto* lengths : {&place.marks.border_widths, &place.marks.radii, &place.marks.insets}) {
    for (double& v : *lengths) v *= s;
  }
  place.marks.outline_offset *= s;
  for (auto& line : place.marks.frame) {
    line.left = line.left * s - pixels.left;
    line.right = line.right * s - pixels.left;
    line.top = line.top * s - pixels.top;
    line.bottom = line.bottom * s - pixels.top;
  }
  return judge_field(pixels.image, place);
}

void judge_fields_in_sight(App& app, std::string view_label, std::uint32_t ask,
                           std::function<void(FieldsInSight)> done) {
  auto tools = app.try_state<PageToolsHost>();
  auto snapshots = app.try_state<ViewSnapshots>();
  if (!tools || !snapshots) return done(FieldsInSight{});
  auto answer = std::make_shared<std::function<void(FieldsInSight)>>(std::move(done));
  const bool posted = tools->evaluate(
      view_label, looks_script(ask),
      [snapshots, view_label, answer](std::optional<std::string> text) {
        std::optional<RequestLooks> looks = text ? read_looks(*text) : std::nullopt;
        if (!looks) return (*answer)(FieldsInSight{});
        // One rendering for all of them, one piece of it per field.
        std::vector<PageRect> areas;
        for (const auto* look : {&looks->anchor, &looks->username, &looks->password}) {
          if (*look) areas.push_back(look_area(**look));
        }
        if (areas.empty()) return (*answer)(FieldsInSight{});
        snapshots->snapshot(
            view_label, std::move(areas),
            [looks = std::move(*looks), answer](std::optional<std::vector<ViewPixels>> pieces) {
              FieldsInSight seen;
              std::size_t next = 0;
              const auto judge = [&](const std::optional<FieldLook>& look) {
                if (!look) return false;
                // The index moves on for a present look even when there are no pieces, in step
                // with the areas above: without an anchor, the username takes piece 0 and the
                // password piece 1.
                const std::size_t at = next++;
                return pieces && at < pieces->size() &&
                       judge_look((*pieces)[at], *look) == FieldSight::Plain;
              };
              // These calls must keep the order in which the areas were pushed, or a field would
              // be judged on another's pixels.
              seen.anchor = judge(looks.anchor);
              seen.username = judge(looks.username);
              seen.password = judge(looks.password);
              (*answer)(seen);
            });
      });
  // Counts on evaluate not running its callback once it has returned false, or `done` would be
  // called twice.
  if (!posted) (*answer)(FieldsInSight{});
}

}  // namespace tov::browser
