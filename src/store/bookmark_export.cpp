/*
 * Turns bookmark entries into an indented JSON document and writes given bytes to a path with
 * plain system calls. The two steps share no state: serializing touches no disk, so the text can
 * be complete before the target is opened and truncated.
 */
#include "store/bookmark_export.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "base/json.h"

namespace tov::store {

namespace {
Error os_error(int code) {
  return Error{std::string(g_strerror(code)) + " (os error " + std::to_string(code) + ")"};
}
}  // namespace

std::string serialize_import_document(const std::vector<ImportEntry>& entries) {
  OrderedJson list = OrderedJson::array();
  for (const auto& e : entries) {
    OrderedJson item = OrderedJson::object();
    item["url"] = e.url;
    item["title"] = e.title;
    auto folder = e.folder.text();
    // Null marks the top level, which the import reads back as the default path.
    item["folder"] = folder ? OrderedJson(std::move(*folder)) : OrderedJson(nullptr);
    item["added_at"] = e.added_at;
    list.push_back(std::move(item));
  }
  OrderedJson document = OrderedJson::object();
  document["entries"] = std::move(list);
  // With `replace`, invalid UTF-8 in a title or address becomes U+FFFD; the default handler would
  // throw.
  return document.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Status write_export_file(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      int code = errno;
      ::close(fd);
      return os_error(code);
    }
    // A write may take fewer bytes than offered; the next round continues from here.
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return os_error(errno);
  return ok_status();
}

}  // namespace tov::store
