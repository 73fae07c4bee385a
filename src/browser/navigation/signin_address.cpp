/*
 * Recognises sign-in callback addresses by comparing their parsed parts, and extracts one from the
 * query of a redirect page. The one-argument signin_callback_from_redirect supplies the configured
 * origin to the two-argument form, which checks the page, reads its "url" value through
 * QueryUrlReader and form_decode, and puts the parsed result through is_signin_callback. A
 * mismatch at any step gives false or nullopt, with no reason reported.
 */
#include "browser/navigation/signin_address.h"

#include <glib.h>

#include "base/build_config.h"

namespace tov::browser {

namespace {

// A password that is present but empty counts as none.
bool has_password(const ParsedUrl& url) {
  return url.password && !url.password->empty();
}

// service_origin builds its result here too, so the redirect check can compare origins as plain
// strings.
std::string origin_text(const ParsedUrl& url) {
  std::string origin = url.scheme + "://" + url.host.value_or("");
  if (url.port >= 0) origin += ":" + std::to_string(url.port);
  return origin;
}

}  // namespace

bool is_signin_callback(const ParsedUrl& url) {
  return url.scheme == "tovrelin" && url.host && *url.host == "auth" && url.path == "/callback" &&
         url.user.empty() && !has_password(url) && url.port < 0 && !url.fragment &&
         url.serialized.size() <= kMaxCallbackLength;
}

std::string form_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
               g_ascii_isxdigit(text[i + 2])) {
      bytes.push_back(static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                                        g_ascii_xdigit_value(text[i + 2])));
      // With the loop's own step this passes both digits: "a%2Bb+c" gives "a+b c", since 2 * 16 +
      // 11 is 43, a plus that is not read again as a space.
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

std::optional<std::string> QueryUrlReader::next() {
  while (m_at <= m_query.size()) {
    std::size_t end = m_query.find('&', m_at);
    if (end == std::string::npos) end = m_query.size();
    std::string_view piece = std::string_view(m_query).substr(m_at, end - m_at);
    // After the last pair this is size + 1, which ends the loop on the next call: for "a=1&url=x"
    // it becomes 4, then 10, beyond the size of 9.
    m_at = end + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (form_decode(key) == "url") return form_decode(value);
  }
  return std::nullopt;
}

std::optional<std::string> service_origin(std::string_view base_address) {
  return service_origin(base_address, config::test_build());
}

std::optional<std::string> service_origin(std::string_view base_address, bool allow_plain_http) {
  auto url = parse_url(base_address);
  if (!url || !url->host || url->host->empty() || !url->user.empty() || url->password ||
      url->query || url->fragment || (!url->path.empty() && url->path != "/")) {
    return std::nullopt;
  }
  if (url->scheme != "https" && !(allow_plain_http && url->scheme == "http")) {
    return std::nullopt;
  }
  return origin_text(*url);
}

std::optional<std::string> identity_origin() { return service_origin(config::identity_base_url()); }

std::optional<ParsedUrl> signin_callback_from_redirect(const ParsedUrl& url,
                                                       std::string_view identity_origin) {
  if (!url.host || origin_text(url) != identity_origin || !url.user.empty() ||
      has_password(url)) {
    return std::nullopt;
  }
  if (url.path != "/auth/connect/redirecting" || url.fragment) return std::nullopt;
  QueryUrlReader reader(url.query.value_or(""));
  auto value = reader.next();
  if (!value) return std::nullopt;
  auto callback = parse_url(*value);
  // A second "url" value makes the page ambiguous, so it is refused even when the first one
  // parses.
  if (!callback || reader.next()) return std::nullopt;
  if (!is_signin_callback(*callback)) return std::nullopt;
  return callback;
}

std::optional<ParsedUrl> signin_callback_from_redirect(const ParsedUrl& url) {
  // Worked out on the first call and kept for the life of the process.
  static const std::optional<std::string> origin = identity_origin();
  if (!origin) return std::nullopt;
  return signin_callback_from_redirect(url, *origin);
}

}  // namespace tov::browser
