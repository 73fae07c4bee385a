/*
 * Names the staged release files and clears out those no longer wanted. A check's outcome is
 * turned into at most one file to keep, and the folder is then swept of the other entries that fit
 * the naming pattern. Nothing here locks the folder: callers hold the runtime's staged-file lock
 * around a sweep.
 */
#include "update/staged_releases.h"

#include <string>
#include <system_error>

#include "update/update_install.h"

namespace tov::update {

namespace {

constexpr std::string_view kStagedPrefix = "tovrelin-";
constexpr std::string_view kStagedSuffix = ".new";

bool names_a_staged_release(const std::string& name) {
  // The strict comparison asks for at least one character of version: "tovrelin-.new", 13
  // characters long, is not a staged release.
  return name.size() > kStagedPrefix.size() + kStagedSuffix.size() &&
         name.starts_with(kStagedPrefix) && name.ends_with(kStagedSuffix);
}

}  // namespace

std::filesystem::path updates_folder(const std::filesystem::path& data_dir) {
  return data_dir / "updates";
}

std::filesystem::path staged_release_path(const std::filesystem::path& updates,
                                          std::string_view version) {
  return updates / (std::string(kStagedPrefix) + std::string(version) + std::string(kStagedSuffix));
}

void drop_staged_releases(const std::filesystem::path& updates,
                          const std::optional<std::filesystem::path>& keep) {
  std::error_code ec;
  std::filesystem::directory_iterator it(updates, ec);
  // A folder that does not exist yet ends here too, with nothing to remove.
  if (ec) return;
  for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::filesystem::path& path = it->path();
    if (!names_a_staged_release(path.filename().string())) continue;
    // Only the file names are compared, so `keep` matches even if its folder is spelled
    // differently.
    if (keep && path.filename() == keep->filename()) continue;
    std::error_code kind_error;
    // The link is not followed, so it is judged and removed as itself and its target is untouched.
    const auto status = it->symlink_status(kind_error);
    if (kind_error) continue;
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_symlink(status)) continue;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

void keep_offered_release(const std::filesystem::path& updates, const UpdateStatus& status) {
  if (std::holds_alternative<StatusFailed>(status) || std::holds_alternative<StatusUnknown>(status)) {
    return;
  }
  // Stays empty, which clears every staged file, also when the offered version cannot name a file;
  // an install refuses such a version before staging it.
  std::optional<std::filesystem::path> keep;
  if (const auto* offered = std::get_if<StatusAvailable>(&status)) {
    const std::string version = version_text(offered->version);
    if (version_names_a_file(version)) keep = staged_release_path(updates, version);
  }
  drop_staged_releases(updates, keep);
}

}  // namespace tov::update
