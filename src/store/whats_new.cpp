/*
 * Holds one release's notes as constants and works out whether the user has seen them.
 * whats_new_notes turns the constants into an ordered JSON answer. build_whats_new_state compares
 * kNotesVersion with the version kept in the settings, and mark_whats_new_seen stores
 * kNotesVersion there, which is what makes a later state report unseen as false.
 */
#include "store/whats_new.h"

#include "base/utf8.h"
#include "store/store.h"

namespace tov::store {

namespace {

struct Section {
  const char* title;
  const char* blurb;
  const char* icon;
  // The list does not own its elements: they live as long as the local array of sections, so a
  // Section cannot be kept after whats_new_notes returns.
  std::initializer_list<const char*> items;
};

// Change this together with the notes: the seen mark is compared with it, so new notes under an
// old value would still count as seen.
constexpr const char* kNotesVersion = "1.0.0-preview.12";

}  // namespace

std::string whats_new_notes_version() {
  return kNotesVersion;
}

OrderedJson whats_new_notes(const std::string& running_version) {
  const Section sections[] = {
      {"Split screen",
       "See two open web pages side by side.",
       "tabs",
       {"Open split screen from the toolbar and choose another open web tab to show beside the "
        "current page.",
        "Use the split screen control again to return to a single page."}},
      {"Passwords and autofill",
       "Save logins as you browse.",
       "form",
       {"After submitting a login, choose whether to save it to your unlocked Kofra.",
        "Turn password-save offers on or off in Settings under Autofill."}},
      {"Kestrany ID",
       "Improvements to signing in.",
       "user",
       {"Tovrelin handles Kestrany ID's sign-in redirect and shows a message when sign-in cannot "
        "be completed."}},
  };
  OrderedJson list = OrderedJson::array();
  for (const auto& s : sections) {
    OrderedJson section = OrderedJson::object();
    section["title"] = s.title;
    section["blurb"] = s.blurb;
    section["icon"] = s.icon;
    section["items"] = OrderedJson::array();
    for (const char* item : s.items) section["items"].push_back(item);
    list.push_back(std::move(section));
  }
  OrderedJson notes = OrderedJson::object();
  notes["version"] = running_version;
  notes["notesVersion"] = kNotesVersion;
  notes["released"] = "2026-11-10";
  notes["name"] = "More ways to browse";
  notes["summary"] = "Browse side by side and save passwords to Kofra.";
  notes["patch"] = false;
  notes["sections"] = std::move(list);
  return notes;
}

WhatsNewState build_whats_new_state(Store& store, const std::string& running_version,
                                    const std::optional<std::string>& previous_version) {
  WhatsNewState state;
  state.current_version = running_version;
  state.notes_version = kNotesVersion;
  state.seen_version = store.whats_new_seen();
  // Without a version from the previous run this is false, so a missing record does not count as
  // an update.
  state.updated = previous_version && *previous_version != state.current_version;
  // Any difference counts, in either direction: a stored 1.0.0-preview.13 leaves these notes
  // unseen too.
  state.unseen = !state.seen_version || *state.seen_version != state.notes_version;
  return state;
}

OrderedJson whats_new_state_json(const WhatsNewState& state) {
  OrderedJson j = OrderedJson::object();
  j["currentVersion"] = state.current_version;
  j["notesVersion"] = state.notes_version;
  j["seenVersion"] = json_or_null(state.seen_version);
  j["updated"] = state.updated;
  j["unseen"] = state.unseen;
  return j;
}

void mark_whats_new_seen(Store& store) {
  std::string seen(trim_white_space(kNotesVersion));
  store.change_settings([&](SettingsFile& s) { s.whats_new_seen = seen; });
}

}  // namespace tov::store
