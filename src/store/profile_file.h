#pragma once

// One profile file of the data directory: how it is written, and the copy of an unreadable
// file that is kept before the first write replaces it.

#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tov::store {

// What reading a profile file at load found.
enum class FileFound { Missing, Read, Unreadable };

class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path path) : m_path(std::move(path)) {}

  const std::filesystem::path& path() const { return m_path; }

  // The file on disk exists but could not be read or parsed: before the next write replaces
  // it, a copy is kept beside it as "<name>.corrupt" (replacing an older copy).
  void keep_copy_before_next_write() { m_keep_copy = true; }
  bool will_keep_copy() const { return m_keep_copy; }

  // Writes the whole file atomically. Callers keep writes of one file from overlapping.
  // When the copy of an unreadable file cannot be made, the file is left alone and the error
  // returned, so the user's data is never replaced without a copy.
  Status write(std::string_view bytes);
  // The write of a clear: no copy is kept of what it replaces, and a copy kept earlier is
  // removed, so the cleared records survive nowhere.
  Status write_cleared(std::string_view bytes);

  // A clear of the part was made: the write that carries it (the next one, whichever thread
  // runs it) is a clear's write. Set and taken under the part's lock, together with the
  // snapshot the write is made from, so the flag always travels with the cleared state.
  void mark_cleared() { m_cleared = true; }
  bool take_cleared() { return std::exchange(m_cleared, false); }
  // `write`, or `write_cleared` when the snapshot carries a clear.
  Status write_snapshot(std::string_view bytes, bool cleared) {
    return cleared ? write_cleared(bytes) : write(bytes);
  }

  static std::filesystem::path copy_path(const std::filesystem::path& path);

  // Keeps the copy now, for a file whose writer does not go through `write` (the session).
  Status keep_copy();

 private:
  std::filesystem::path m_path;
  bool m_keep_copy = false;
  bool m_cleared = false;
};

}  // namespace tov::store
