#pragma once

// The proof that a login's fill would show where the user sees its fields, taken before anything
// of the login is written: the page bridge writes text that draws no glyph into each field of
// the login, without events, and the engine renders the view; then a row of wide letters, and
// the engine renders it again; the bridge gives the fields their own text back when the fill
// (or its refusal) comes. Only where the letters plainly appear in every field of the login
// (written_text.h) is the login shown. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browser/bridge/written_text.h"
#include "core/app.h"

namespace tov::browser {

enum class FillProof : std::uint8_t { Shown, Unseen };

// Which fields the login has: the proof covers them all, or the login is unseen.
struct LoginFields {
  bool username = false;
  bool password = false;
};

// Proves the login of the request `ask` in the view. `done` runs once, on the main thread; the
// fields still hold the proof's text then, until the fill script gives them back.
void prove_login_shows(App& app, std::string view_label, std::uint32_t ask, LoginFields fields,
                       std::function<void(FillProof)> done);

// ---- The pieces, for tests ------------------------------------------------------------------

enum class ProofStage : std::uint8_t { Blank, Ink };

// Where the login's fields stand, as the bridge answers each stage.
struct ProofPlaces {
  std::optional<WrittenField> username;
  std::optional<WrittenField> password;
};

// The script of a stage, run in the bridge's world.
std::string proof_script(std::uint32_t ask, ProofStage stage);
// The bridge's answer, read strictly; none for anything else (a null: a field of the login the
// user no longer sees, or a request the page no longer has).
std::optional<ProofPlaces> read_proof_places(std::string_view json);
// Whether the places hold just the login's fields, and the second stage left them where the
// first found them.
bool places_fit(const ProofPlaces& places, LoginFields fields);
bool places_kept(const ProofPlaces& first, const ProofPlaces& second);

}  // namespace tov::browser
