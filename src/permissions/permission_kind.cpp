/*
 * Translates permission kinds and states between their enum values, the names stored in the
 * permission file and the texts shown to the user. Constant tables hold the texts. Going from an
 * enum value to a text indexes a table by that value, while going from a name to an enum value
 * searches the table and gives an empty result when nothing matches. The tables therefore have to
 * stay in enum order, and nothing here changes at run time.
 */
#include "permissions/permission_kind.h"

#include <array>
#include <utility>

namespace tov::permissions {

namespace {

// Row order must equal the enum order, because kind_name() uses the kind's value as the index:
// ClipboardRead is 4, and row 4 is `clipboard_read`. Too few rows would still compile, and the
// missing ones would carry an empty name and the value of Camera.
constexpr std::array<std::pair<std::string_view, PermissionKind>, kKindCount> kKinds = {{
    {"camera", PermissionKind::Camera},
    {"microphone", PermissionKind::Microphone},
    {"geolocation", PermissionKind::Geolocation},
    {"notifications", PermissionKind::Notifications},
    {"clipboard_read", PermissionKind::ClipboardRead},
    {"local_fonts", PermissionKind::LocalFonts},
    {"other_sensors", PermissionKind::OtherSensors},
    {"midi", PermissionKind::Midi},
    {"autoplay", PermissionKind::Autoplay},
    {"window_management", PermissionKind::WindowManagement},
    {"file_read_write", PermissionKind::FileReadWrite},
    {"automatic_downloads", PermissionKind::AutomaticDownloads},
    {"durable_storage", PermissionKind::DurableStorage},
    {"unknown", PermissionKind::Unknown},
}};

struct KindTexts {
  std::string_view label;
  std::string_view phrase;
};

// Matched to kinds by position alone, so a new kind needs its row at the same place here as in the
// enum.
constexpr std::array<KindTexts, kKindCount> kKindTexts = {{
    {"Camera", "use your camera"},
    {"Microphone", "use your microphone"},
    {"Location", "know your location"},
    {"Notifications", "send you notifications"},
    {"Clipboard", "see text you have copied"},
    {"Local fonts", "see the fonts on your computer"},
    {"Motion sensors", "use your device's motion sensors"},
    {"MIDI devices", "use your MIDI devices"},
    {"Autoplay", "play media automatically"},
    {"Window placement", "place windows on your screens"},
    {"Files", "read and write files you choose"},
    {"Multiple downloads", "download multiple files"},
    {"Persistent storage", "keep its data on this device"},
    {"", "use an unrecognised capability"},
}};

// Indexed by the state's value too: Block is 2, the last row.
constexpr std::array<std::pair<std::string_view, PermissionState>, 3> kStates = {{
    {"ask", PermissionState::Ask},
    {"allow", PermissionState::Allow},
    {"block", PermissionState::Block},
}};

}  // namespace

std::string_view kind_name(PermissionKind kind) {
  return kKinds[static_cast<std::size_t>(kind)].first;
}

std::optional<PermissionKind> kind_from_name(std::string_view name) {
  for (const auto& [text, kind] : kKinds) {
    if (text == name) return kind;
  }
  // The file reader takes this empty result as a kind to keep aside, not as an error.
  return std::nullopt;
}

const std::array<PermissionKind, kKindCount>& all_kinds() {
  // Filled at compile time from kKinds, so both share one order; being static, it outlives every
  // caller's reference.
  static constexpr std::array<PermissionKind, kKindCount> kAll = [] {
    std::array<PermissionKind, kKindCount> all{};
    for (std::size_t i = 0; i < kKindCount; ++i) all[i] = kKinds[i].second;
    return all;
  }();
  return kAll;
}

std::string_view kind_label(PermissionKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)].label;
}

std::string_view kind_phrase(PermissionKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)].phrase;
}

PermissionState default_state(PermissionKind kind) {
  return kind == PermissionKind::Autoplay ? PermissionState::Allow : PermissionState::Ask;
}

std::string_view state_name(PermissionState state) {
  return kStates[static_cast<std::size_t>(state)].first;
}

std::optional<PermissionState> state_from_name(std::string_view name) {
  for (const auto& [text, state] : kStates) {
    if (text == name) return state;
  }
  return std::nullopt;
}

std::string_view kind_names_list() {
  // Written out by hand, so it has to be extended together with kKinds.
  return "`camera`, `microphone`, `geolocation`, `notifications`, `clipboard_read`, "
         "`local_fonts`, `other_sensors`, `midi`, `autoplay`, `window_management`, "
         "`file_read_write`, `automatic_downloads`, `durable_storage`, `unknown`";
}

std::string_view engine_support_name(PermissionEngineSupport support) {
  switch (support) {
    case PermissionEngineSupport::OriginAware:
      return "OriginAware";
    case PermissionEngineSupport::KindOnly:
      return "KindOnly";
    case PermissionEngineSupport::NoHook:
      break;
  }
  return "NoHook";
}

}  // namespace tov::permissions
