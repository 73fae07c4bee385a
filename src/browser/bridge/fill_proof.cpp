/*
 * Proves that text written into a login's fields shows, and later checks the written login against
 * that proof. prove_login_shows takes the page through the blank, ink and clear stages, rendering
 * the same areas after each, and judge then weighs the three renderings of each field. The blank
 * stage must come first: it fixes the places, the region and the number of pieces that the later
 * stages are held to. look_at_written_login renders the written fields in those same areas and
 * judges them against the kept pieces. Pieces stand in the order username, password, an absent
 * field taking no slot.
 */
#include "browser/bridge/fill_proof.h"

#include <array>
#include <cmath>
#include <utility>

#include "base/json.h"
#include "browser/page_tools/page_tools_host.h"

namespace tov::browser {

namespace {

// Far beyond any page a view can show.
constexpr double kMaxCoordinate = 1e6;
// How far a field may have moved between the stages, in CSS pixels: layout rounding.
constexpr double kKeptPlace = 0.5;

// `low` itself is allowed, the upper limit is not. Sizes pass 0 as `low`, so a field of no width
// is still readable here.
std::optional<double> number(const Json& object, std::string_view key, double low) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!(std::isfinite(value) && value >= low && value < kMaxCoordinate)) return std::nullopt;
  return value;
}

std::optional<TextSpan> span_of(const Json& place) {
  auto it = place.find("text");
  if (it == place.end() || !it->is_object() || it->size() != 2) return std::nullopt;
  auto start = number(*it, "start", -kMaxCoordinate);
  auto end = number(*it, "end", -kMaxCoordinate);
  if (!start || !end || *end < *start) return std::nullopt;
  return TextSpan{*start, *end};
}

// A place, or none for a null (the login has no such field). Anything else malformed makes the
// whole answer unreadable.
std::optional<std::optional<WrittenField>> place_of(const Json& answer, std::string_view key,
                                                    bool written) {
  auto it = answer.find(key);
  if (it == answer.end()) return std::nullopt;
  if (it->is_null()) return std::optional<WrittenField>();
  // Left, top, width, height and font make five; the text span is the sixth and must be there
  // exactly when `written` is set.
  if (!it->is_object() || it->size() != (written ? 6u : 5u)) return std::nullopt;
  auto left = number(*it, "left", -kMaxCoordinate);
  auto top = number(*it, "top", -kMaxCoordinate);
  auto width = number(*it, "width", 0);
  auto height = number(*it, "height", 0);
  auto font = number(*it, "font", 0);
  if (!left || !top || !width || !height || !font) return std::nullopt;
  WrittenField field{PageRect{*left, *top, *width, *height}, *font, std::nullopt};
  if (written) {
    field.text = span_of(*it);
    if (!field.text) return std::nullopt;
  }
  return std::optional<WrittenField>(field);
}

// x and y are how far the view is scrolled into the page: box_in adds them to go from the view's
// corner to the page's.
std::optional<PageView> view_of(const Json& answer) {
  auto it = answer.find("view");
  if (it == answer.end() || !it->is_object() || it->size() != 6) return std::nullopt;
  auto x = number(*it, "x", -kMaxCoordinate);
  auto y = number(*it, "y", -kMaxCoordinate);
  auto width = number(*it, "width", 0);
  auto height = number(*it, "height", 0);
  auto page_width = number(*it, "pageWidth", 0);
  auto page_height = number(*it, "pageHeight", 0);
  if (!x || !y || !width || !height || !page_width || !page_height) return std::nullopt;
  return PageView{*x, *y, *width, *height, *page_width, *page_height};
}

bool close(double a, double b) { return std::abs(a - b) <= kKeptPlace; }

// The box in the rendering of the region: the whole page counts from its top left.
PageRect box_in(const WrittenField& field, const PageView& view, SnapshotRegion region) {
  PageRect box = field.box;
  if (region == SnapshotRegion::Document) {
    box.left += view.x;
    box.top += view.y;
  }
  return box;
}

bool same_place(const std::optional<WrittenField>& a, const PageView& a_view,
                const std::optional<WrittenField>& b, const PageView& b_view,
                SnapshotRegion region) {
  if (!a || !b) return !a && !b;
  // Each box is placed with its own answer's view, so in the whole page a scroll between the two
  // cancels out: top 40 at y 300 and top -60 at y 400 are both 340. In the visible region the same
  // scroll counts as a move.
  const PageRect x = box_in(*a, a_view, region);
  const PageRect y = box_in(*b, b_view, region);
  // Positions and sizes may differ by layout rounding, half a pixel at most; the font must be
  // equal exactly.
  return close(x.left, y.left) && close(x.top, y.top) && close(x.width, y.width) &&
         close(x.height, y.height) && a->font == b->font;
}

// The field as the rendering of the region holds it.
WrittenField field_in(const WrittenField& field, const PageView& view, SnapshotRegion region) {
  WrittenField out = field;
  out.box = box_in(field, view, region);
  if (out.text && region == SnapshotRegion::Document) {
    // The span runs across the field, so only the horizontal offset applies.
    out.text->start += view.x;
    out.text->end += view.x;
  }
  return out;
}

// The state of one proof, kept alive by the callbacks that share it. `app` is not owned and must
// outlive them.
struct Proof {
  App* app = nullptr;
  std::string view;
  std::uint32_t ask = 0;
  LoginFields fields;
  std::function<void(FillProof, std::shared_ptr<const ProvenLogin>)> done;
  std::shared_ptr<ProvenLogin> proven = std::make_shared<ProvenLogin>();
  std::array<std::vector<ViewPixels>, 3> shots;

  void answer(FillProof proof) {
    if (!done) return;
    // `done` is emptied before it is called, so a second answer does nothing. The pieces go out
    // with Shown and not otherwise.
    std::exchange(done, nullptr)(proof, proof == FillProof::Shown ? proven : nullptr);
  }
};

// Runs a script in the bridge's world and answers the places it reports, or none.
void ask_places(App& app, const std::string& view, std::string script, bool written,
                std::function<void(std::optional<ProofPlaces>)> then) {
  auto tools = app.try_state<PageToolsHost>();
  if (!tools) return then(std::nullopt);
  auto next = std::make_shared<std::function<void(std::optional<ProofPlaces>)>>(std::move(then));
  const bool posted = tools->evaluate(view, std::move(script),
                                      [next, written](std::optional<std::string> text) {
                                        (*next)(text ? read_proof_places(*text, written) : std::nullopt);
                                      });
  if (!posted) (*next)(std::nullopt);
}

void judge(const std::shared_ptr<Proof>& proof) {
  const auto& [blank, ink, again] = proof->shots;
  const std::size_t count = proof->proven->pieces.size();
  // Each stage must have given one piece per field, or the shared index below would pair pixels of
  // different fields or run past the end. No fields at all proves nothing.
  if (blank.size() != count || ink.size() != count || again.size() != count || count == 0) {
    return proof->answer(FillProof::Unseen);
  }
  std::size_t next = 0;
  const ProofPlaces& places = proof->proven->places;
  for (const auto* place : {&places.username, &places.password}) {
    if (!*place) continue;
    const std::size_t at = next++;
    ProofPieces& pieces = proof->proven->pieces[at];
    pieces = ProofPieces{blank[at], ink[at], again[at]};
    const WrittenField field = field_in(**place, places.view, proof->proven->region);
    // One field that fails is enough: the login counts as shown when all its fields do.
    if (judge_written_text(pieces, field) != TextSight::Plain) return proof->answer(FillProof::Unseen);
  }
  proof->answer(FillProof::Shown);
}

// The stage `stage` writes its text; the engine renders the fields as `shots[index]`, then
// `then` goes on.
void write_and_render(const std::shared_ptr<Proof>& proof, ProofStage stage, std::size_t index,
                      std::function<void()> then) {
  ask_places(*proof->app, proof->view, proof_script(proof->ask, stage), false,
             [proof, stage, index, then = std::move(then)](std::optional<ProofPlaces> places) {
               auto snapshots = proof->app->try_state<ViewSnapshots>();
               if (!places || !snapshots) return proof->answer(FillProof::Unseen);
               ProvenLogin& proven = *proof->proven;
               // The first stage sets what the others are compared with: it must report exactly
               // the fields asked for, and their number sizes `pieces`, against which each
               // rendering is counted.
               if (stage == ProofStage::Blank) {
                 const auto region = region_for(*places);
                 if (!places_fit(*places, proof->fields) || !region) {
                   return proof->answer(FillProof::Unseen);
                 }
                 proven.places = *places;
                 proven.region = *region;
                 proven.pieces.assign(areas_in(*places, *region).size(), ProofPieces{});
               } else if (!places_kept(proven.places, *places, proven.region)) {
                 return proof->answer(FillProof::Unseen);
               }
               // Rendered in the first stage's areas, not those just reported: a field that moved
               // by a fraction within the tolerance is still cut at the same place, so the pieces
               // can be laid over each other.
               snapshots->snapshot(
                   proof->view, proven.region, areas_in(proven.places, proven.region),
                   [proof, index, then](std::optional<std::vector<ViewPixels>> shot) {
                     if (!shot || shot->size() != proof->proven->pieces.size()) {
                       return proof->answer(FillProof::Unseen);
                     }
                     proof->shots[index] = std::move(*shot);
                     then();
                   });
             });
}

}  // namespace

std::string proof_script(std::uint32_t ask, ProofStage stage) {
  // The names carry their own quotes, as they go into the script as string literals.
  const char* name = stage == ProofStage::Blank ? "'blank'" : stage == ProofStage::Ink ? "'ink'" : "'clear'";
  return std::string("(function(){try{if(typeof window.__tovrelinProve!=='function')return null;"
                     "return window.__tovrelinProve(") +
         std::to_string(ask) + "," + name + ");}catch(e){return null;}})()";
}

std::string look_script(std::uint32_t ask) {
  return "(function(){try{if(typeof window.__tovrelinLook!=='function')return null;"
         "return window.__tovrelinLook(" +
         std::to_string(ask) + ");}catch(e){return null;}})()";
}

// `written` chooses the shape expected: with it each field present must carry its text span,
// without it a span is one key too many and the answer is refused.
std::optional<ProofPlaces> read_proof_places(std::string_view json, bool written) {
  Json answer = Json::parse(json.begin(), json.end(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || answer.size() != 3) return std::nullopt;
  auto username = place_of(answer, "user", written);
  auto password = place_of(answer, "password", written);
  auto view = view_of(answer);
  if (!username || !password || !view) return std::nullopt;
  return ProofPlaces{*username, *password, *view};
}

// Presence must match both ways: a password place reported for a login with a user name alone is
// refused, as is a missing one. A login with neither field fits nothing.
bool places_fit(const ProofPlaces& places, LoginFields fields) {
  return places.username.has_value() == fields.username &&
         places.password.has_value() == fields.password && (fields.username || fields.password);
}

bool places_kept(const ProofPlaces& first, const ProofPlaces& later, SnapshotRegion region) {
  return same_place(first.username, first.view, later.username, later.view, region) &&
         same_place(first.password, first.view, later.password, later.view, region);
}

// Prefers the visible part, but one field reaching over an edge is enough to need the whole page.
// In a view 800 high, a box at top 780 and 40 high ends at 820 and does so, while one ending at
// 800 still fits.
std::optional<SnapshotRegion> region_for(const ProofPlaces& places) {
  const PageView& view = places.view;
  bool in_view = true;
  for (const auto* place : {&places.username, &places.password}) {
    if (!*place) continue;
    const PageRect& box = (*place)->box;
    if (box.left < 0 || box.top < 0 || box.left + box.width > view.width ||
        box.top + box.height > view.height) {
      in_view = false;
    }
  }
  if (in_view) return SnapshotRegion::Visible;
  // The limit concerns rendering the whole page, so a huge page whose fields are in view is still
  // judged.
  if (view.page_width * view.page_height > kMostPageArea) return std::nullopt;
  return SnapshotRegion::Document;
}

std::vector<PageRect> areas_in(const ProofPlaces& places, SnapshotRegion region) {
  std::vector<PageRect> out;
  for (const auto* place : {&places.username, &places.password}) {
    if (*place) out.push_back(box_in(**place, places.view, region));
  }
  return out;
}

void prove_login_shows(App& app, std::string view_label, std::uint32_t ask, LoginFields fields,
                       std::function<void(FillProof, std::shared_ptr<const ProvenLogin>)> done) {
  auto proof = std::make_shared<Proof>();
  proof->app = &app;
  proof->view = std::move(view_label);
  proof->ask = ask;
  proof->fields = fields;
  proof->done = std::move(done);
  // Nested so that a stage writes its text once the one before has been rendered and stored;
  // started together, they could change the page under each other's renderings.
  write_and_render(proof, ProofStage::Blank, 0, [proof] {
    write_and_render(proof, ProofStage::Ink, 1, [proof] {
      write_and_render(proof, ProofStage::Clear, 2, [proof] { judge(proof); });
    });
  });
}

// NotSeen means the look could not be taken: no proof, no tools, no text or no rendering. Hidden
// means an answer came that does not hold up: unreadable places, a moved field or pixels that fail
// the judgement.
void look_at_written_login(App& app, std::string view_label, std::uint32_t ask,
                           std::shared_ptr<const ProvenLogin> proven,
                           std::function<void(LoginLook)> done) {
  auto answer = std::make_shared<std::function<void(LoginLook)>>(std::move(done));
  const auto say = [answer](LoginLook look) {
    if (*answer) std::exchange(*answer, nullptr)(look);
  };
  auto tools = app.try_state<PageToolsHost>();
  if (!proven || !tools) return say(LoginLook::NotSeen);
  // Runs once the script has answered and holds `app` by reference, so `app` must still be alive
  // then.
  const auto looked = [&app, view_label, proven, say](std::optional<std::string> text) {
    auto snapshots = app.try_state<ViewSnapshots>();
    if (!text || !snapshots) return say(LoginLook::NotSeen);
    const auto places = read_proof_places(*text, true);
    if (!places) return say(LoginLook::Hidden);
    // The fields written (a user name left as it was is not) stand where the proof saw them.
    struct Written {
      WrittenField field;
      std::size_t piece;
    };
    std::vector<Written> written;
    std::size_t piece = 0;
    const ProofPlaces& was = proven->places;
    for (const auto& [before, now] : {std::pair{&was.username, &places->username},
                                      std::pair{&was.password, &places->password}}) {
      if (!*before) {
        if (*now) return say(LoginLook::Hidden);
        continue;
      }
      // Counted before the skip below, because pieces follow the proven fields and not the written
      // ones: with the user name left as it was, the password still takes piece 1.
      const std::size_t at = piece++;
      if (!*now) continue;
      if (!same_place(*before, was.view, *now, places->view, proven->region)) {
        return say(LoginLook::Hidden);
      }
      written.push_back({field_in(**now, places->view, proven->region), at});
    }
    // No written field leaves nothing to judge, which must not come out as Shown.
    if (written.empty() || piece != proven->pieces.size()) return say(LoginLook::Hidden);
    // Rendered as the proof's pieces were, to be laid over them.
    const std::vector<PageRect> proof_areas = areas_in(was, proven->region);
    std::vector<PageRect> areas;
    for (const auto& w : written) areas.push_back(proof_areas.at(w.piece));
    snapshots->snapshot(view_label, proven->region, std::move(areas),
                        [proven, written, say](std::optional<std::vector<ViewPixels>> shot) {
                          if (!shot || shot->size() != written.size()) return say(LoginLook::NotSeen);
                          for (std::size_t i = 0; i < written.size(); ++i) {
                            if (judge_written_login(proven->pieces[written[i].piece], (*shot)[i],
                                                    written[i].field) != TextSight::Plain) {
                              return say(LoginLook::Hidden);
                            }
                          }
                          say(LoginLook::Shown);
                        });
  };
  if (!tools->evaluate(view_label, look_script(ask), looked)) say(LoginLook::NotSeen);
}

}  // namespace tov::browser
