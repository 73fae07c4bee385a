#pragma once

// Installing the offered update: the release file downloaded and checked, staged in the
// profile's `updates` folder with a record for the next start, put in place of the running
// executable (the previous one kept as ".old"), started, and this process asked to exit.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "core/app.h"

namespace tov::update {

struct PendingUpdate;

// The answer of an install asked for while another one runs.
inline constexpr const char* kInstallRunningText = "an update is already being installed";

// The most a release file whose length the manifest does not give may hold.
inline constexpr std::uint64_t kUnsizedReleaseLimit = 1024ull * 1024 * 1024;

// The `install_update` command's work: the update state once the new executable has started,
// or the error text of the step that failed.
Result<Json> install_update(App& app);

// The operating system's description of an error number with " (os error N)".
std::string system_error_text(int error_number);

// Writes the record as one compact JSON object through "pending-update.tmp".
Status stage_pending_update(const std::filesystem::path& record_path, const PendingUpdate& record);

// Whether a release version's text can name the staged file: no '/', no "..", no NUL.
bool version_names_a_file(std::string_view version_text);

}  // namespace tov::update
