#pragma once

// The release notes built into the program and whether the user has seen them.

#include <optional>
#include <string>

#include "base/json.h"

namespace tov::store {

class Store;

// The built-in notes (a fresh copy each time), in their answer form, for the running version.
OrderedJson whats_new_notes(const std::string& running_version);
// The release whose notes are built in.
std::string whats_new_notes_version();

struct WhatsNewState {
  std::string current_version;
  std::string notes_version;
  std::optional<std::string> seen_version;
  bool updated = false;  // the previous run was of another version (any other text)
  bool unseen = true;    // the notes have not been marked seen (exact comparison)
};

// `previous_version`: the version of the previous run's record, none when it has none.
WhatsNewState build_whats_new_state(Store& store, const std::string& running_version,
                                    const std::optional<std::string>& previous_version);
OrderedJson whats_new_state_json(const WhatsNewState& state);

// Records the notes as seen and saves the settings.
void mark_whats_new_seen(Store& store);

}  // namespace tov::store
