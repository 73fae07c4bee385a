#pragma once

// The release files installs staged in the profile's `updates` folder, one per version
// (`tovrelin-<version>.new`), each the size of the program. One is left there when the person
// stays on a page rather than restart, to be installed later without a second download; only
// the release still offered is worth keeping, so a newer one staged, or a check that offers
// another release or none, removes the others.

#include <filesystem>
#include <optional>
#include <string_view>

#include "update/update_status.h"

namespace tov::update {

// `<data dir>/updates`.
std::filesystem::path updates_folder(const std::filesystem::path& data_dir);

// The staged file of the release with that version's text in the folder. The text must be
// able to name a file (version_names_a_file).
std::filesystem::path staged_release_path(const std::filesystem::path& updates,
                                          std::string_view version);

// Removes every staged release file of the folder but `keep` (none: every one). Only entries
// named as staged releases, and only regular files or links (the link itself); anything else
// in the folder stays. Failures are ignored.
void drop_staged_releases(const std::filesystem::path& updates,
                          const std::optional<std::filesystem::path>& keep);

// What a check's outcome leaves staged: the file of the release it offers; none when it offers
// none (nothing newer, skipped, not installable); the folder as it is when the check failed or
// decided nothing (nothing is known of the release then).
void keep_offered_release(const std::filesystem::path& updates, const UpdateStatus& status);

}  // namespace tov::update
