#include "browser/bridge/fill_proof.h"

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
// How far a field may have moved between the stages, in CSS pixels: layout rounding.
constexpr double kKeptPlace = 0.5;

std::optional<double> number(const Json& object, std::string_view key, double low) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!(std::isfinite(value) && value >= low && value < kMaxCoordinate)) return std::nullopt;
  return value;
}

// A place, or none for a null (the login has no such field). Anything else malformed makes the
// whole answer unreadable.
std::optional<std::optional<WrittenField>> place_of(const Json& answer, std::string_view key) {
  auto it = answer.find(key);
  if (it == answer.end()) return std::nullopt;
  if (it->is_null()) return std::optional<WrittenField>();
  if (!it->is_object() || it->size() != 5) return std::nullopt;
  auto left = number(*it, "left", -kMaxCoordinate);
  auto top = number(*it, "top", -kMaxCoordinate);
  auto width = number(*it, "width", 0);
  auto height = number(*it, "height", 0);
  auto font = number(*it, "font", 0);
  if (!left || !top || !width || !height || !font) return std::nullopt;
  return std::optional<WrittenField>(WrittenField{PageRect{*left, *top, *width, *height}, *font});
}

bool close(double a, double b) { return std::abs(a - b) <= kKeptPlace; }

bool same_place(const std::optional<WrittenField>& a, const std::optional<WrittenField>& b) {
  if (!a || !b) return !a && !b;
  return close(a->box.left, b->box.left) && close(a->box.top, b->box.top) &&
         close(a->box.width, b->box.width) && close(a->box.height, b->box.height) &&
         a->font == b->font;
}

struct Proof {
  App* app = nullptr;
  std::string view;
  std::uint32_t ask = 0;
  LoginFields fields;
  std::function<void(FillProof)> done;
  ProofPlaces places;
  std::vector<ViewPixels> blank;

  void answer(FillProof proof) {
    if (done) std::exchange(done, nullptr)(proof);
  }
  std::vector<PageRect> areas() const {
    std::vector<PageRect> out;
    for (const auto* place : {&places.username, &places.password}) {
      if (*place) out.push_back((*place)->box);
    }
    return out;
  }
};

void judge(const std::shared_ptr<Proof>& proof, std::optional<std::vector<ViewPixels>> ink) {
  if (!ink || ink->size() != proof->blank.size()) return proof->answer(FillProof::Unseen);
  std::size_t next = 0;
  for (const auto* place : {&proof->places.username, &proof->places.password}) {
    if (!*place) continue;
    const std::size_t at = next++;
    if (judge_written_text(proof->blank[at], (*ink)[at], **place) != TextSight::Plain) {
      return proof->answer(FillProof::Unseen);
    }
  }
  proof->answer(next > 0 ? FillProof::Shown : FillProof::Unseen);
}

// Runs a stage's script and answers the places it reports, or none.
void run_stage(const std::shared_ptr<Proof>& proof, ProofStage stage,
               std::function<void(std::optional<ProofPlaces>)> then) {
  auto tools = proof->app->try_state<PageToolsHost>();
  if (!tools) return then(std::nullopt);
  auto next = std::make_shared<std::function<void(std::optional<ProofPlaces>)>>(std::move(then));
  const bool posted = tools->evaluate(proof->view, proof_script(proof->ask, stage),
                                      [next](std::optional<std::string> text) {
                                        (*next)(text ? read_proof_places(*text) : std::nullopt);
                                      });
  if (!posted) (*next)(std::nullopt);
}

void take_ink(const std::shared_ptr<Proof>& proof) {
  run_stage(proof, ProofStage::Ink, [proof](std::optional<ProofPlaces> places) {
    auto snapshots = proof->app->try_state<ViewSnapshots>();
    if (!places || !snapshots || !places_kept(proof->places, *places)) {
      return proof->answer(FillProof::Unseen);
    }
    snapshots->snapshot(proof->view, proof->areas(),
                        [proof](std::optional<std::vector<ViewPixels>> ink) {
                          judge(proof, std::move(ink));
                        });
  });
}

}  // namespace

std::string proof_script(std::uint32_t ask, ProofStage stage) {
  return std::string("(function(){try{if(typeof window.__tovrelinProve!=='function')return null;"
                     "return window.__tovrelinProve(") +
         std::to_string(ask) + (stage == ProofStage::Blank ? ",'blank'" : ",'ink'") +
         ");}catch(e){return null;}})()";
}

std::optional<ProofPlaces> read_proof_places(std::string_view json) {
  Json answer = Json::parse(json.begin(), json.end(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || answer.size() != 2) return std::nullopt;
  auto username = place_of(answer, "user");
  auto password = place_of(answer, "password");
  if (!username || !password) return std::nullopt;
  return ProofPlaces{*username, *password};
}

bool places_fit(const ProofPlaces& places, LoginFields fields) {
  return places.username.has_value() == fields.username &&
         places.password.has_value() == fields.password && (fields.username || fields.password);
}

bool places_kept(const ProofPlaces& first, const ProofPlaces& second) {
  return same_place(first.username, second.username) && same_place(first.password, second.password);
}

void prove_login_shows(App& app, std::string view_label, std::uint32_t ask, LoginFields fields,
                       std::function<void(FillProof)> done) {
  auto proof = std::make_shared<Proof>();
  proof->app = &app;
  proof->view = std::move(view_label);
  proof->ask = ask;
  proof->fields = fields;
  proof->done = std::move(done);
  run_stage(proof, ProofStage::Blank, [proof](std::optional<ProofPlaces> places) {
    auto snapshots = proof->app->try_state<ViewSnapshots>();
    if (!places || !snapshots || !places_fit(*places, proof->fields)) {
      return proof->answer(FillProof::Unseen);
    }
    proof->places = *places;
    snapshots->snapshot(proof->view, proof->areas(),
                        [proof](std::optional<std::vector<ViewPixels>> blank) {
                          if (!blank || blank->size() != proof->areas().size()) {
                            return proof->answer(FillProof::Unseen);
                          }
                          proof->blank = std::move(*blank);
                          take_ink(proof);
                        });
  });
}

}  // namespace tov::browser
