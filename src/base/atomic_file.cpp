#include "base/atomic_file.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/build_config.h"
#include "base/private_files.h"

namespace tov {

namespace {

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }
  // Closes now and reports the error close gives (a deferred write error on some systems).
  int close_now() {
    int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int m_fd;
};

int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int fsync_retrying(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

Status report(const std::filesystem::path& target, const std::string& cause) {
  std::string line = "tovrelin: could not save " + target.string() + ": " + cause + "\n";
  std::fputs(line.c_str(), stderr);
  return make_error(cause);
}

}  // namespace

Result<std::optional<std::string>> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return make_error(errno_text(errno));
  }
  FileDescriptor file(fd);
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_text(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(bytes));
}

std::filesystem::path temp_sibling(const std::filesystem::path& target,
                                   std::string_view temp_extension) {
  std::filesystem::path temp = target;
  temp.replace_extension(std::string(".") + std::string(temp_extension));
  return temp;
}

namespace {
// A traced test build names every durable write made on the thread that runs the main loop,
// so the suites can hold the browser to never waiting on the disk there.
void trace_main_thread_write(const std::filesystem::path& target) {
  static const bool traced = config::test_build() && std::getenv("TOVRELIN_TRACE") != nullptr;
  if (!traced || !g_main_context_is_owner(g_main_context_default())) return;
  std::fprintf(stderr, "[TRACE] main-thread write %s\n", target.filename().c_str());
}
}  // namespace

void trace_main_thread_disk(std::string_view what) {
  static const bool traced = config::test_build() && std::getenv("TOVRELIN_TRACE") != nullptr;
  if (!traced || !g_main_context_is_owner(g_main_context_default())) return;
  std::fprintf(stderr, "[TRACE] main-thread disk %.*s\n", static_cast<int>(what.size()),
               what.data());
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         std::string_view temp_extension) {
  trace_main_thread_write(target);
  std::filesystem::path parent = target.parent_path();
  if (!parent.empty()) {
    if (auto made = make_private_folders(parent); !made) return report(target, made.message());
  }

  std::filesystem::path temp = temp_sibling(target, temp_extension);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return report(target, "could not create " + temp.string() + ": " + errno_text(errno));
  FileDescriptor file(fd);

  auto fail = [&](const std::string& cause) {
    ::unlink(temp.c_str());
    return report(target, cause);
  };
  // A temporary file left by an older write keeps its old mode through O_CREAT.
  if (::fchmod(fd, 0600) != 0) return fail("could not restrict: " + errno_text(errno));
  if (int error = write_all(fd, bytes)) return fail("could not write: " + errno_text(error));
  // Flush the data before the rename: a rename that reaches the disk before the data would
  // leave an empty or torn file after a power cut.
  if (int error = fsync_retrying(fd)) return fail("could not flush: " + errno_text(error));
  if (int error = file.close_now()) return fail("could not close: " + errno_text(error));
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail("could not rename " + temp.filename().string() + ": " + errno_text(errno));
  }

  // Make the rename itself durable.
  std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return report(target, "could not open its folder: " + errno_text(errno));
  FileDescriptor dir(dir_fd);
  if (int error = fsync_retrying(dir_fd); error != 0 && error != EINVAL && error != EROFS) {
    // The new content is in place but may not survive a power cut.
    return report(target, "could not flush its folder: " + errno_text(error));
  }
  return ok_status();
}

Status write_json_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return write_file_atomic(target, bytes, "json.tmp");
}

}  // namespace tov
