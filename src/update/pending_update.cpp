/*
 * Reads the pending update record and gives the two paths that go with it: where the record lies
 * and which file is the running program. parse_pending_update brings both written forms to one
 * object, reads its texts and parses the version last. Nothing here writes or creates a file.
 */
#include "update/pending_update.h"

#include <cstdlib>
#include <system_error>

#include "base/strict_json.h"
#include "base/utf8.h"

namespace tov::update {

Result<PendingUpdate> parse_pending_update(std::string_view text) {
  auto value = parse_strict_json(text);
  if (!value) return value.error();
  // The record may also be written as the array of its four members in order.
  if (value->is_array()) {
    if (value->size() != 4) return make_error("the pending update record is not four values");
    *value = Json{{"version", (*value)[0]}, {"sha256", (*value)[1]}, {"old_path", (*value)[2]},
                  {"pending_path", (*value)[3]}};
  }
  JsonObjectReader reader(*value);
  const std::string version_text = reader.text("version");
  PendingUpdate record;
  record.sha256 = reader.text("sha256");
  record.old_path = reader.text("old_path");
  record.pending_path = reader.text("pending_path");
  // Asked before the version is parsed, so a missing or wrong member is reported first and
  // version_text is used only after the reading has succeeded.
  if (auto status = reader.finish(); !status) return status.error();
  auto version = parse_version(version_text);
  if (!version) return version.error();
  record.version = std::move(*version);
  return record;
}

std::filesystem::path pending_update_path(const std::filesystem::path& data_dir) {
  return data_dir / "updates" / "pending-update.json";
}

Result<std::filesystem::path> current_exe_path() {
  // In an AppImage /proc/self/exe leads to the program inside the mounted image, while APPIMAGE
  // names the image file itself. A value that fails either check is passed over without an error.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && utf8_is_valid(appimage)) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(appimage, ec)) return std::filesystem::path(appimage);
  }
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("the running program cannot be found: " + ec.message());
  return path;
}

}  // namespace tov::update
