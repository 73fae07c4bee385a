#pragma once

// Checking for updates: the signed manifest downloaded and verified, read, and the decision
// stored as the runtime's status and announced with `update-changed`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "core/app.h"
#include "store/settings.h"
#include "update/update_runtime.h"

namespace tov::update {

// The most the manifest and its signature may hold: far more than any release list or one
// signature needs; a longer answer is not read whole.
inline constexpr std::uint64_t kManifestBodyLimit = 4 * 1024 * 1024;
inline constexpr std::uint64_t kSignatureBodyLimit = 4 * 1024;

// The update server's addresses.
std::string manifest_address();
std::string signature_address();

// "Tovrelin/<version>".
std::string update_user_agent();

// The manifest's bytes, verified against its detached signature; or what went wrong.
std::variant<std::string, UpdateProblem> fetch_release_manifest(const UpdateRuntime& runtime);

// The state every update command answers: versions, channel, policy flags and the status.
Json compute_update_state(App& app);

// One check; none when another check was already running (nothing changed then).
std::optional<Json> check_for_update(App& app);

// Whether the start-up check is due: automatic checks on, and no successful check in the last
// 24 hours (a last check in the future does not hold it back).
bool update_check_due(const store::UpdatePolicy& policy, std::uint64_t now);

// The start-up check: once per process, when due, as a detached task.
void start_update_check_if_due(App& app);
void spawn_update_task(App& app);

// The text Rust-like decoders give for bytes that are not UTF-8; none for valid text.
std::optional<std::string> utf8_error_text(std::string_view bytes);

}  // namespace tov::update
