#pragma once

// The proof that a login's fill would show where the engine draws its fields, taken before
// anything of the login is written: the page bridge writes text that draws no glyph into each
// field of the login, without events, and the engine renders the page; then a row of letters of
// a kind and number the bridge picks anew each time, and the engine renders it again; then the
// blank text once more, and a third rendering. The bridge gives the fields their own text back
// when the fill (or its refusal) comes. Only where the letters plainly appear in every field of
// the login and go again with them (written_text.h) is the login shown. A field in view is
// judged in the rendering of what the view shows; a field out of view (below the fold, in a small
// window or a zoomed page) in the engine's rendering of the whole page, where it is drawn all the
// same. Once the login is written, one more rendering looks whether it still shows there. Main
// thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/bridge/written_text.h"
#include "core/app.h"

namespace tov::browser {

enum class FillProof : std::uint8_t { Shown, Unseen };

// Which fields the login has: the proof covers them all, or the login is unseen.
struct LoginFields {
  bool username = false;
  bool password = false;
};

// The viewport in the page (its scroll and size) and the size of the whole page, in CSS pixels.
struct PageView {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double page_width = 0;
  double page_height = 0;
};

// Where the login's fields stand, as the bridge answers each stage (viewport coordinates).
struct ProofPlaces {
  std::optional<WrittenField> username;
  std::optional<WrittenField> password;
  PageView view;
};

// What the proof saw, kept for the look once the login is written.
struct ProvenLogin {
  ProofPlaces places;
  SnapshotRegion region = SnapshotRegion::Visible;
  std::vector<ProofPieces> pieces;  // one for each field of the login, user name first
};

// Proves the login of the request `ask` in the view. `done` runs once, on the main thread, with
// what was seen when the login shows; the fields still hold the proof's text then, until the
// fill script gives them back.
void prove_login_shows(App& app, std::string view_label, std::uint32_t ask, LoginFields fields,
                       std::function<void(FillProof, std::shared_ptr<const ProvenLogin>)> done);

// What the look at a written login saw: it still shows; the page no longer shows it (covered,
// hidden, its fields moved or holding other text); or the view could not be looked at (gone or
// hidden meanwhile).
enum class LoginLook : std::uint8_t { Shown, Hidden, NotSeen };

// Looks at the login written for the request `ask` once more: `done` runs once, on the main
// thread, Shown when every field written still shows the text it was given where the proof saw
// it.
void look_at_written_login(App& app, std::string view_label, std::uint32_t ask,
                           std::shared_ptr<const ProvenLogin> proven,
                           std::function<void(LoginLook)> done);

// ---- The pieces, for tests ------------------------------------------------------------------

enum class ProofStage : std::uint8_t { Blank, Ink, Clear };

// The most of a page, in CSS pixels, rendered whole to prove a field out of view: a rendering
// larger than that takes too long and too much memory, and the login is not shown.
inline constexpr double kMostPageArea = 4096.0 * 4096.0;

// The script of a stage, run in the bridge's world; and of the look at the written login.
std::string proof_script(std::uint32_t ask, ProofStage stage);
std::string look_script(std::uint32_t ask);
// The bridge's answer, read strictly; none for anything else (a null: a field of the login the
// page no longer has, or a request the page no longer has). `written`: the look's answer, whose
// fields also say where they draw their text.
std::optional<ProofPlaces> read_proof_places(std::string_view json, bool written = false);
// Whether the places hold just the login's fields, and the later stages left them where the
// first found them (in the page, where the page is rendered whole).
bool places_fit(const ProofPlaces& places, LoginFields fields);
bool places_kept(const ProofPlaces& first, const ProofPlaces& later, SnapshotRegion region);
// Which rendering shows the fields: the view's when they lie wholly in it, else the whole
// page's, unless the page is too large for that.
std::optional<SnapshotRegion> region_for(const ProofPlaces& places);
// The fields' boxes in the rendering of `region`, user name first.
std::vector<PageRect> areas_in(const ProofPlaces& places, SnapshotRegion region);

}  // namespace tov::browser
