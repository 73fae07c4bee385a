#pragma once

// The record an install leaves in `<data dir>/updates/pending-update.json` for the next start
// to confirm.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/version.h"

namespace tov::update {

struct PendingUpdate {
  Version version;
  std::string sha256;        // lowercase hex of the installed file
  std::string old_path;      // the previous program file
  std::string pending_path;  // the downloaded file
};

// One JSON object with all four members (others skipped); a repeated member, a missing one, a
// value of the wrong kind, a version that does not parse or trailing text is refused.
Result<PendingUpdate> parse_pending_update(std::string_view text);

// <data dir>/updates/pending-update.json
std::filesystem::path pending_update_path(const std::filesystem::path& data_dir);

// The running program: $APPIMAGE when it is valid UTF-8 and names a regular file, else the
// executable the system reports for this process.
Result<std::filesystem::path> current_exe_path();

}  // namespace tov::update
