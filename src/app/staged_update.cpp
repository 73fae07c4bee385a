#include "app/staged_update.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/sha256.h"
#include "store/store.h"
#include "update/pending_update.h"

namespace tov {

void remove_file_named_by_record(const std::filesystem::path& path) {
  if (path.empty()) return;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return;
  if (std::filesystem::is_symlink(status) || std::filesystem::is_regular_file(status)) {
    std::filesystem::remove(path, ec);
  }
}

// Whether `path` names an entry directly inside `folder`, by their texts alone ("." and ".."
// taken into account, nothing resolved).
bool directly_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (!path.is_absolute()) return false;
  const auto normal = path.lexically_normal();
  if (!normal.has_filename()) return false;
  return normal.parent_path() == folder.lexically_normal();
}

void confirm_staged_update(const std::filesystem::path& data_dir, store::Store& store) {
  const auto record_path = update::pending_update_path(data_dir);
  auto bytes = read_file_bytes(record_path);
  if (!bytes || !bytes->has_value()) return;
  auto record = update::parse_pending_update(**bytes);
  if (!record) return;
  auto exe = update::current_exe_path();
  if (!exe) return;
  auto program = read_file_bytes(*exe);
  if (!program || !program->has_value()) return;
  // Exact comparison: the installer writes lowercase digits, so capitals never match.
  if (sha256_hex(**program) != record->sha256) return;

  store.change_settings([&](store::SettingsFile& settings) {
    settings.update.installed_version = record->version;
    settings.update.installed_sha256 = record->sha256;
  });
  // Only the file an install leaves beside the program: a record naming anything else is not
  // trusted to say what to delete.
  if (record->old_path == exe->string() + ".old") remove_file_named_by_record(record->old_path);
  std::error_code ignored;
  std::filesystem::remove(record_path, ignored);
  // The staged file lies in the updates folder; a record naming a file anywhere else is not
  // trusted to say what to delete.
  if (directly_inside(record->pending_path, record_path.parent_path())) {
    remove_file_named_by_record(record->pending_path);
  }
}

}  // namespace tov
