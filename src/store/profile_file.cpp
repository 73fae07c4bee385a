#include "store/profile_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/atomic_file.h"

namespace tov::store {

std::filesystem::path ProfileFile::copy_path(const std::filesystem::path& path) {
  std::filesystem::path copy = path;
  copy += ".corrupt";
  return copy;
}

Status ProfileFile::keep_copy() {
  struct stat info {};
  if (::lstat(m_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // Gone since load, or not a file at all (a folder in its place): nothing to keep, and the
    // write below cannot replace a folder either.
    return ok_status();
  }
  std::filesystem::path copy = copy_path(m_path);
  auto bytes = read_file_bytes(m_path);
  if (bytes.ok() && bytes->has_value()) {
    if (auto written = write_file_atomic(copy, **bytes, "corrupt.tmp"); !written) return written;
  } else if (::rename(m_path.c_str(), copy.c_str()) != 0) {
    // Unreadable to us (no permission): move it aside instead of copying it.
    std::string cause = std::generic_category().message(errno);
    std::fprintf(stderr, "tovrelin: could not keep a copy of %s: %s\n", m_path.c_str(),
                 cause.c_str());
    return make_error(cause);
  }
  std::fprintf(stderr, "tovrelin: %s could not be read; kept it as %s\n", m_path.c_str(),
               copy.filename().c_str());
  return ok_status();
}

Status ProfileFile::write_cleared(std::string_view bytes) {
  m_keep_copy = false;
  Status written = write_json_atomic(m_path, bytes);
  std::error_code ignored;
  std::filesystem::remove(copy_path(m_path), ignored);
  return written;
}

Status ProfileFile::write(std::string_view bytes) {
  if (m_keep_copy) {
    if (auto kept = keep_copy(); !kept) return kept;
    m_keep_copy = false;
  }
  return write_json_atomic(m_path, bytes);
}

}  // namespace tov::store
