/*
 * Turns the text of a bookmark file into a flat list of entries, and reads such a file from disk.
 * The parser tries the export form first and walks the Chromium roots when that yields no entries.
 * The walk is recursive: it hands each folder's path down to its children and appends to one
 * output list. Paths are chains of links pointing at their parents, so siblings share everything
 * above them.
 */
#include "store/bookmark_import.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "store/bookmark_json_reader.h"

namespace tov::store {

namespace {

// Microseconds from 1601-01-01 (the Windows file-time epoch Chromium counts from) to
// 1970-01-01, in milliseconds.
constexpr std::uint64_t kWindowsToUnixEpochMs = 11'644'473'600'000ULL;

// Takes integers from 0 up, whether the JSON value holds them as signed or unsigned; a negative
// number, a fraction such as 5.0 or a string gives none.
std::optional<std::uint64_t> as_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// One entry of an export document, or none when the value does not have its shape.
std::optional<ImportEntry> read_export_entry(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  ImportEntry entry;
  auto url = value.find("url");
  // The address is the one required member. The others may be missing and keep their defaults, but
  // a wrong type in any of them rejects the entry.
  if (url == value.end() || !url->is_string()) return std::nullopt;
  entry.url = url->get<std::string>();
  if (auto title = value.find("title"); title != value.end()) {
    if (!title->is_string()) return std::nullopt;
    entry.title = title->get<std::string>();
  }
  if (auto folder = value.find("folder"); folder != value.end()) {
    if (folder->is_string()) {
      // The text stays a single link: "Work/Reading" is one name holding a slash, not two links.
      entry.folder = FolderPath(folder->get<std::string>());
    } else if (!folder->is_null()) {
      return std::nullopt;
    }
  }
  if (auto added = value.find("added_at"); added != value.end()) {
    auto n = as_u64(*added);
    if (!n) return std::nullopt;
    entry.added_at = *n;
  }
  return entry;
}

// The entries of an export document, or none when the value is not one.
std::optional<std::vector<ImportEntry>> read_export_document(const Json& root) {
  if (!root.is_object()) return std::nullopt;
  auto entries = root.find("entries");
  if (entries == root.end() || !entries->is_array()) return std::nullopt;
  std::vector<ImportEntry> out;
  out.reserve(entries->size());
  for (const Json& item : *entries) {
    auto entry = read_export_entry(item);
    // One malformed entry rejects the whole document, so a partly readable list is never imported.
    if (!entry) return std::nullopt;
    out.push_back(std::move(*entry));
  }
  return out;
}

bool is_web_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

std::uint64_t chromium_date_to_epoch_ms(const Json& date_added) {
  if (!date_added.is_string()) return 0;
  std::string_view text = date_added.get_ref<const std::string&>();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t micros = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With micros at 1844674407370955161, a digit 5 still
    // fits and gives exactly UINT64_MAX, while a 6 lowers the bound to 1844674407370955160 and
    // returns 0.
    if (micros > (UINT64_MAX - digit) / 10) return 0;
    micros = micros * 10 + digit;
  }
  std::uint64_t millis = micros / 1000;
  // Before 1970 (or the "0" Chromium writes for unknown) counts as unknown.
  if (millis <= kWindowsToUnixEpochMs) return 0;
  // For example "13000000000000000" is 13000000000000 ms since 1601, which gives 1355526400000
  // here.
  return millis - kWindowsToUnixEpochMs;
}

FolderPath::FolderPath(std::string text)
    : m_link(std::make_shared<const Link>(Link{nullptr, std::move(text)})) {}

FolderPath::FolderPath(const FolderPath& parent, std::string name)
    : m_link(std::make_shared<const Link>(Link{parent.m_link, std::move(name)})) {}

std::optional<std::string> FolderPath::text() const {
  if (!m_link) return std::nullopt;
  std::vector<const std::string*> names;
  // Links lead from the innermost folder outwards, so the names are gathered in that order and
  // joined in reverse. The pointers stay valid because m_link keeps the whole chain alive.
  for (const Link* at = m_link.get(); at; at = at->parent.get()) names.push_back(&at->name);
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) out += '/';
    out += **it;
  }
  return out;
}

void walk_bookmark_node(const Json& node, const FolderPath& folder, std::vector<ImportEntry>& out) {
  if (!node.is_object()) return;
  std::string name;
  if (auto n = node.find("name"); n != node.end() && n->is_string()) {
    name = std::string(trim_white_space(n->get_ref<const std::string&>()));
  }

  // A string "url" makes the node a bookmark, and any "children" it has are not visited. Addresses
  // other than http(s) are dropped without an error.
  if (auto url = node.find("url"); url != node.end() && url->is_string()) {
    const auto& address = url->get_ref<const std::string&>();
    if (!is_web_address(address)) return;
    ImportEntry entry;
    entry.url = address;
    entry.title = std::move(name);
    entry.folder = folder;
    if (auto date = node.find("date_added"); date != node.end()) {
      entry.added_at = chromium_date_to_epoch_ms(*date);
    }
    out.push_back(std::move(entry));
    return;
  }

  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return;
  // A folder with a blank name adds no level: its children keep the path of its parent.
  const FolderPath inner = name.empty() ? folder : FolderPath(folder, std::move(name));
  // The walk has no depth limit of its own: it recurses as deep as the parsed JSON nests.
  for (const Json& child : *children) walk_bookmark_node(child, inner, out);
}

Result<std::vector<ImportEntry>> parse_bookmarks_file(std::string_view text) {
  auto parsed = read_bookmark_json(text, RepeatedKeys::LastWins);
  if (!parsed) return Error{"not a bookmarks file: " + parsed.message()};
  const Json& root = *parsed;

  // An export document with an empty list falls through to the roots, and ends in the "no
  // bookmarks" error if they give nothing either.
  if (auto document = read_export_document(root); document && !document->empty()) {
    return std::move(*document);
  }

  std::vector<ImportEntry> entries;
  if (root.is_object()) {
    auto roots = root.find("roots");
    if (roots != root.end() && roots->is_object()) {
      for (const char* key : {"bookmark_bar", "other", "synced"}) {
        auto node = roots->find(key);
        if (node == roots->end()) continue;
        // The root node is walked like any folder, so its own name becomes the first level: "Work"
        // inside a root named "Bar" gives "Bar/Work".
        walk_bookmark_node(*node, FolderPath(), entries);
      }
    }
  }
  if (entries.empty()) return Error{std::string(kNoBookmarksText)};
  return entries;
}

Result<std::string> read_text_file(const std::string& path) {
  auto os_error = [](int code) {
    return Error{std::string(g_strerror(code)) + " (os error " + std::to_string(code) + ")"};
  };
  trace_main_thread_disk("read of a bookmarks file");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  std::string text;
  struct stat info {};
  // The size only saves reallocations. The loop below reads until end of file, so a failed fstat,
  // a pipe or a file that grows meanwhile still works.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    text.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return os_error(code);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked once on the whole text, since a multi-byte character may be split between two reads of
  // the buffer.
  if (!utf8_is_valid(text)) return Error{std::string(kNotUtf8Text)};
  return text;
}

}  // namespace tov::store
