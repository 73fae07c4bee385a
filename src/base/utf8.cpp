#include "base/utf8.h"

#include <glib.h>

#include <memory>

namespace tov {

namespace {
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
}  // namespace

bool utf8_is_valid(std::string_view bytes) {
  // GLib's validator stops at NUL, so check the stretches between NUL bytes one by one.
  while (!bytes.empty()) {
    auto nul = bytes.find('\0');
    auto stretch = bytes.substr(0, nul);
    if (!stretch.empty() && !g_utf8_validate_len(stretch.data(), stretch.size(), nullptr)) {
      return false;
    }
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (utf8_is_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  // Keep NUL bytes as they are; repair the stretches between them.
  while (true) {
    auto nul = bytes.find('\0');
    auto stretch = bytes.substr(0, nul);
    if (!stretch.empty()) {
      std::unique_ptr<gchar, GFreeDeleter> valid(
          g_utf8_make_valid(stretch.data(), static_cast<gssize>(stretch.size())));
      out += valid.get();
    }
    if (nul == std::string_view::npos) break;
    out += '\0';
    bytes.remove_prefix(nul + 1);
  }
  return out;
}

std::string take_chars(std::string_view text, std::size_t count) {
  if (!utf8_is_valid(text)) return take_chars(utf8_lossy(text), count);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const char* p = begin;
  for (std::size_t n = 0; n < count && p < end; ++n) {
    p = g_utf8_next_char(p);
  }
  return std::string(begin, static_cast<std::size_t>(p - begin));
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    p = g_utf8_next_char(p);
    ++n;
  }
  return n;
}

namespace {

// GLib's space test leaves out U+000B and U+0085, which Unicode counts as white space too.
bool is_space_at(const char* p, const char* end) {
  gunichar c = g_utf8_get_char_validated(p, end - p);
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
  return g_unichar_isspace(c) || c == 0x0B || c == 0x85;
}

}  // namespace

bool has_white_space(std::string_view text) {
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    if (is_space_at(p, end)) return true;
    gunichar c = g_utf8_get_char_validated(p, end - p);
    // A byte that is not valid UTF-8 is no white space: step over it alone.
    p = (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) ? p + 1
                                                                           : g_utf8_next_char(p);
  }
  return false;
}

std::string_view trim_white_space(std::string_view text) {
  auto is_space = [end = text.data() + text.size()](const char* p) { return is_space_at(p, end); };
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && is_space(begin)) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !is_space(last)) break;
    end = last;
  }
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace tov
