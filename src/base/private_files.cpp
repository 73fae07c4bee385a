/*
 * Creates folders closed to other users and narrows the permissions of existing ones.
 * tighten_private_folder first runs make_private_folders, then sets the modes of the folder and
 * its direct entries. Failures come back as a Status naming the path.
 */
#include "base/private_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tov {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

}  // namespace

Status make_private_folders(const fs::path& folder) {
  // Walk up to the first folder that exists, then create the missing ones top-down.
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) break;
    // Only a missing path may be created; a refused lookup, for example, ends the walk with an
    // error.
    if (errno != ENOENT)
      return make_error("could not look at " + at.string() + ": " + errno_text(errno));
    missing.push_back(at);
    // The root is its own parent, so without this the walk would not end.
    if (at == at.parent_path()) break;
  }
  // The deepest folder was pushed first: with only /a present, /a/b/c gives c, b, and is created
  // as b, c.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another process may have created the folder since the stat.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return make_error("could not create " + it->string() + ": " + errno_text(errno));
    }
  }
  return ok_status();
}

Status tighten_private_folder(const fs::path& folder) {
  if (auto made = make_private_folders(folder); !made) return made;
  std::error_code ec;
  fs::permissions(folder, kPrivateFolderMode, fs::perm_options::replace, ec);
  if (ec) return make_error("could not restrict " + folder.string() + ": " + ec.message());
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    // This looks at a link itself, so a link matches neither branch below.
    const fs::file_status status = it->symlink_status(entry_ec);
    if (entry_ec) continue;
    if (status.type() == fs::file_type::directory) {
      fs::permissions(it->path(), kPrivateFolderMode, fs::perm_options::replace, entry_ec);
    } else if (status.type() == fs::file_type::regular) {
      fs::permissions(it->path(), kPrivateFileMode, fs::perm_options::replace, entry_ec);
    }
  }
  if (ec) return make_error("could not list " + folder.string() + ": " + ec.message());
  return ok_status();
}

}  // namespace tov
