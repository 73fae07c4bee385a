#pragma once

// Confirming at start an update that the previous run put in place: when the running program
// is the file that was installed, its version and digest go into the settings and the files
// the install left behind are removed.

#include <filesystem>

namespace tov {

namespace store {
class Store;
}

// Silent in every case: an absent or unreadable record, an unreadable program or a digest that
// differs leave everything as it is (the next start compares again).
void confirm_staged_update(const std::filesystem::path& data_dir, store::Store& store);

// Removes what the record names only when it is a regular file or a symbolic link (the link
// itself): the path comes from a file in the profile, so a folder is never emptied on its
// word. Failures are ignored.
void remove_file_named_by_record(const std::filesystem::path& path);

}  // namespace tov
