#pragma once

// The vocabulary of site permissions: the fourteen kinds, the three decision states and how
// much the web engine tells about a request.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tov::permissions {

enum class PermissionKind : std::uint8_t {
  Camera,
  Microphone,
  Geolocation,
  Notifications,
  ClipboardRead,
  LocalFonts,
  OtherSensors,
  Midi,
  Autoplay,
  WindowManagement,
  FileReadWrite,
  AutomaticDownloads,
  DurableStorage,
  Unknown,
};

enum class PermissionState : std::uint8_t { Ask, Allow, Block };

// Wire names: exact and case-sensitive.
std::string_view kind_name(PermissionKind kind);
std::optional<PermissionKind> kind_from_name(std::string_view name);
std::string_view state_name(PermissionState state);
std::optional<PermissionState> state_from_name(std::string_view name);

// "`camera`, `microphone`, ..." for reader errors.
std::string_view kind_names_list();

// Every kind, in kind order.
inline constexpr std::size_t kKindCount = 14;
const std::array<PermissionKind, kKindCount>& all_kinds();

// The name settings screens show ("Location"); empty for `unknown`.
std::string_view kind_label(PermissionKind kind);
// The verb phrase a prompt names the capability with ("know your location").
std::string_view kind_phrase(PermissionKind kind);
// What applies while nothing is recorded: allow for autoplay, ask for every other kind.
PermissionState default_state(PermissionKind kind);

// The kinds every site's record list starts with, in this order.
inline constexpr std::array<PermissionKind, 8> kStandingKinds = {
    PermissionKind::Camera,        PermissionKind::Microphone,     PermissionKind::Geolocation,
    PermissionKind::Notifications, PermissionKind::ClipboardRead,  PermissionKind::Midi,
    PermissionKind::Autoplay,      PermissionKind::DurableStorage,
};

enum class PermissionEngineSupport : std::uint8_t { OriginAware, KindOnly, NoHook };

std::string_view engine_support_name(PermissionEngineSupport support);

// This platform tells the kind of a request but not the asking origin.
inline constexpr PermissionEngineSupport kEngineSupport = PermissionEngineSupport::KindOnly;

}  // namespace tov::permissions
