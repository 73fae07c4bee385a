/*
 * Turns address text into a ParsedUrl with a normalized host, port and path, and trims Unicode
 * white space from text. parse_url lets GUri split the text, sends the host through
 * normalized_host for the special schemes or opaque_host for the rest, and then builds a second
 * GUri from the adjusted parts, whose string becomes the serialization. normalized_host in turn
 * hands a host that ends in a number to ipv4_host, so the old numeric forms come out as dotted
 * decimal. A failure at any stage gives nullopt without a reason.
 */
#include "browser/model/web_address.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tov::browser {

namespace {

// unique_ptr calls its deleter only for a pointer that is not null, so a failed g_uri_parse needs
// no check here.
struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

// Schemes whose addresses always have a host and a path starting with "/".
bool is_special_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"http", "https", "ws",
                                                               "wss",  "ftp",   "file"};
  return std::find(kSpecial.begin(), kSpecial.end(), scheme) != kSpecial.end();
}

// Answers -1 when no default is known, as for file; GUri uses the same value for an address
// without a port.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// Characters a host name may not hold (besides controls), as the web's address rules say.
bool is_forbidden_host_char(unsigned char c) {
  static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  // The first comparison covers the controls and the space. The unsigned type matters: as a signed
  // char, bytes from 0x80 up would be negative and would count as controls.
  return c < 0x21 || c == 0x7f || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_unicode_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Byte offsets of the first non-space character and of the end of the last one.
std::pair<std::size_t, std::size_t> content_bounds(std::string_view text) {
  // These start values let the first character that is not a space set both offsets: for "  a "
  // the walk ends with begin 2 and end 3.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const char* p = text.data() + at;
    // The two values tested below mark an invalid or a cut-off sequence. Its byte then counts as
    // one character of content, so broken UTF-8 is not trimmed, and g_utf8_next_char never steps
    // past the end of the text.
    gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(text.size() - at));
    std::size_t width = 1;
    bool space = false;
    if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2)) {
      width = static_cast<std::size_t>(g_utf8_next_char(p) - p);
      space = is_unicode_white_space(c);
    }
    if (!space) {
      begin = std::min(begin, at);
      end = at + width;
    }
    at += width;
  }
  // With nothing but spaces, begin is still the size and end is 0. Both become 0, so that end -
  // begin in trim_white_space cannot wrap around.
  if (begin > end) begin = end;
  return {begin, end};
}

// A host of a scheme other than the web's own is kept as written, as long as it holds no
// character that could change what the address means.
std::optional<std::string> opaque_host(const char* raw) {
  std::string host(raw);
  // '%' is in the forbidden set but passes here; normalized_host makes no such exception.
  if (std::any_of(host.begin(), host.end(), [](char c) {
        return c != '%' && is_forbidden_host_char(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  return host;
}

// One part of a numeric host: decimal, octal with a leading 0, or hexadecimal after "0x".
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  // "0x7f" is read as 127 and "010" as 8, while "09" fails because 9 is no octal digit. A single
  // "0" is too short for either prefix and stays decimal; "0x" alone leaves no digits and gives 0.
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    base = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    base = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = g_ascii_xdigit_value(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    // Checked after every digit, so value * base stays far inside 64 bits: at most about 2^40
    // times 16. The bound is looser than an address allows; ipv4_host makes the exact range
    // checks.
    if (value > 0xffffffffull * 256) return std::nullopt;  // far out of range already
  }
  return value;
}

// Gives at least one part whatever the host, so back() is valid on the result. Only one empty part
// at the end is dropped: "1.2.3.4." gives four parts. The views point into the host's text and
// must not outlive it.
std::vector<std::string_view> host_parts(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (true) {
    const std::size_t dot = host.find('.', at);
    parts.push_back(host.substr(at, dot == std::string_view::npos ? dot : dot - at));
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// A host whose last label is a number is an IPv4 address (in any of the old numeric forms).
bool ends_in_number(std::string_view host) {
  const std::string_view last = host_parts(host).back();
  if (last.empty()) return false;
  // Digits alone are enough, even when ipv4_number refuses them: "a.09" goes on to ipv4_host and
  // is refused there, instead of passing as a name.
  if (std::all_of(last.begin(), last.end(), [](char c) { return g_ascii_isdigit(c); })) {
    return true;
  }
  return ipv4_number(last).has_value();
}

// Each part but the last stands for one byte, and the last fills all the bytes that are left:
// "127.1" becomes 127.0.0.1.
std::optional<std::string> ipv4_host(std::string_view host) {
  const auto parts = host_parts(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With n parts the last one covers 5 - n bytes: alone it may reach 2^32 - 1, after one other
  // part 2^24 - 1, after three others 255. The list is never empty here, as host_parts gives at
  // least one part.
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  // For "127.1" the address starts as 1 and gains 127 << 24, which makes 2130706433, or 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<std::string> normalized_host(const char* raw) {
  std::string host(raw);
  if (host.empty()) return std::nullopt;
  // An IPv6 literal is kept as GUri wrote it (without brackets).
  if (host.find(':') != std::string::npos) return host;
  // The checks below must run on the ASCII form: the conversion can turn other characters into
  // plain ones, full-width digits into ordinary digits for example, and so make a numeric host out
  // of what looked like a name.
  GString_ ascii(g_hostname_to_ascii(host.c_str()));
  if (!ascii) return std::nullopt;
  std::string result(ascii.get());
  for (char& c : result) c = g_ascii_tolower(c);
  if (std::any_of(result.begin(), result.end(),
                  [](char c) { return is_forbidden_host_char(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  if (ends_in_number(result)) return ipv4_host(result);
  return result;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  std::string input(text);
  // c_str() would end at an embedded NUL and GUri would see only the front of the text.
  if (input.find('\0') != std::string::npos) return std::nullopt;
  constexpr auto flags =
      static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED |
                             G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_HAS_PASSWORD);
  UriPtr uri(g_uri_parse(input.c_str(), flags, nullptr));
  if (!uri) return std::nullopt;

  ParsedUrl url;
  url.scheme = g_uri_get_scheme(uri.get());
  for (char& c : url.scheme) c = g_ascii_tolower(c);
  const char* raw_host = g_uri_get_host(uri.get());
  if (raw_host) {
    if (*raw_host == '\0' && url.scheme != "file") {
      if (is_special_scheme(url.scheme)) return std::nullopt;
      url.host = std::string();
    } else if (*raw_host == '\0') {
      url.host = std::string();
    } else {
      url.host = is_special_scheme(url.scheme) ? normalized_host(raw_host) : opaque_host(raw_host);
      if (!url.host) return std::nullopt;
    }
  } else if (is_special_scheme(url.scheme)) {
    // No authority at all, as in "file:/tmp"; for the schemes outside the list that is allowed and
    // url.host stays unset.
    return std::nullopt;
  }
  if (const char* user = g_uri_get_user(uri.get())) url.user = user;
  if (const char* password = g_uri_get_password(uri.get())) url.password = std::string(password);
  url.port = g_uri_get_port(uri.get());
  // Scheme normalization reports the default port even when none was written.
  if (url.port >= 0 && url.port == default_port(url.scheme)) url.port = -1;
  url.path = g_uri_get_path(uri.get());
  if (is_special_scheme(url.scheme) && url.path.empty()) url.path = "/";
  if (const char* query = g_uri_get_query(uri.get())) url.query = std::string(query);
  if (const char* fragment = g_uri_get_fragment(uri.get())) url.fragment = std::string(fragment);

  // A host with a path that does not start at "/" cannot be written back as one address.
  if (url.host && !url.path.empty() && url.path.front() != '/') return std::nullopt;

  // The string is made from the adjusted parts and not from the text given, so the changes to
  // host, port and path show in it. The user name goes in only with a host, since it is written as
  // part of the authority.
  UriPtr rebuilt(g_uri_build_with_user(
      flags, url.scheme.c_str(), url.host ? url.user.c_str() : nullptr,
      url.password ? url.password->c_str() : nullptr, nullptr,
      url.host ? url.host->c_str() : nullptr, url.port, url.path.c_str(),
      url.query ? url.query->c_str() : nullptr, url.fragment ? url.fragment->c_str() : nullptr));
  // An empty user name still counts as one for GUri and would leave an "@" before the host.
  // Building again with null user information leaves it out.
  if (url.user.empty() && !url.password) {
    rebuilt.reset(g_uri_build(flags, url.scheme.c_str(), nullptr,
                              url.host ? url.host->c_str() : nullptr, url.port, url.path.c_str(),
                              url.query ? url.query->c_str() : nullptr,
                              url.fragment ? url.fragment->c_str() : nullptr));
  }
  GString_ serialized(g_uri_to_string(rebuilt.get()));
  if (!serialized.get()) return std::nullopt;
  url.serialized = serialized.get();
  return url;
}

std::optional<std::string> parse_absolute_url(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  return std::move(url->serialized);
}

std::string trim_trailing_white_space(std::string_view text) {
  auto [begin, end] = content_bounds(text);
  (void)begin;
  return std::string(text.substr(0, end));
}

std::string trim_white_space(std::string_view text) {
  auto [begin, end] = content_bounds(text);
  return std::string(text.substr(begin, end - begin));
}

}  // namespace tov::browser
