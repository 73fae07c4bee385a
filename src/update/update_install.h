#pragma once

// Installing the offered update: the release file downloaded and checked, staged in the
// profile's `updates` folder, the open pages asked (restart_pages.h), then with a record for the
// next start put in place of the running executable (the previous one kept as ".old"), started,
// and this process asked to exit. A restart the person called off leaves the file staged, for
// as long as its release is the one offered (staged_releases.h).

#include <cstdint>
#include <filesystem>
#include <functional>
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
// the update state as it stands when the person chose to stay on a page, or the error text of
// the step that failed. `done` runs once, on the calling thread when no page is asked; the
// call does the blocking work of the download and the checks before it returns.
using InstallDone = std::function<void(Result<Json>)>;
void install_update(App& app, InstallDone done);

// The operating system's description of an error number with " (os error N)".
std::string system_error_text(int error_number);

// Writes the record as one compact JSON object through "pending-update.tmp".
Status stage_pending_update(const std::filesystem::path& record_path, const PendingUpdate& record);

// Whether a release version's text can name the staged file: no '/', no "..", no NUL.
bool version_names_a_file(std::string_view version_text);

}  // namespace tov::update
