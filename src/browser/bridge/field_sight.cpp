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

std::optional<double> coordinate(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!(std::isfinite(value) && value > -kMaxCoordinate && value < kMaxCoordinate)) {
    return std::nullopt;
  }
  return value;
}

// A look, or none for a null (a field the bridge already finds unseen, or no such field).
// Anything else malformed makes the whole answer unreadable.
std::optional<std::optional<FieldLook>> look_of(const Json& answer, std::string_view key) {
  auto it = answer.find(key);
  if (it == answer.end()) return std::nullopt;
  if (it->is_null()) return std::optional<FieldLook>();
  const Json& look = *it;
  if (!look.is_object() || look.size() != 5) return std::nullopt;
  auto left = coordinate(look, "left");
  auto top = coordinate(look, "top");
  auto width = coordinate(look, "width");
  auto height = coordinate(look, "height");
  auto ground = look.find("ground");
  if (!left || !top || !width || !height || *width <= 0 || *height <= 0 ||
      ground == look.end() || !ground->is_array() || ground->size() != 3) {
    return std::nullopt;
  }
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const Json& c = (*ground)[i];
    if (!c.is_number_integer() || c.get<std::int64_t>() < 0 || c.get<std::int64_t>() > 255) {
      return std::nullopt;
    }
    channels[i] = static_cast<std::uint8_t>(c.get<std::int64_t>());
  }
  return std::optional<FieldLook>(
      FieldLook{PageRect{*left, *top, *width, *height}, Rgb{channels[0], channels[1], channels[2]}});
}

}  // namespace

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

PageRect look_area(const FieldLook& look) {
  const double around = kFieldMargin + 2;
  return PageRect{look.box.left - around, look.box.top - around, look.box.width + 2 * around,
                  look.box.height + 2 * around};
}

FieldSight judge_look(const ViewPixels& pixels, const FieldLook& look) {
  const double s = pixels.scale;
  FieldPlace place{look.box.left * s - pixels.left,
                   look.box.top * s - pixels.top,
                   (look.box.left + look.box.width) * s - pixels.left,
                   (look.box.top + look.box.height) * s - pixels.top,
                   kFieldMargin * s,
                   look.ground};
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
                const std::size_t at = next++;
                return pieces && at < pieces->size() &&
                       judge_look((*pieces)[at], *look) == FieldSight::Plain;
              };
              seen.anchor = judge(looks.anchor);
              seen.username = judge(looks.username);
              seen.password = judge(looks.password);
              (*answer)(seen);
            });
      });
  if (!posted) (*answer)(FieldsInSight{});
}

}  // namespace tov::browser
