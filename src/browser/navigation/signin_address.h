#pragma once

// Recognising the identity service's sign-in callback, directly or wrapped in the service's
// redirect page. Pure tests shared by the page-load, navigation and new-window handlers.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "browser/model/web_address.h"

namespace tov::browser {

inline constexpr std::size_t kMaxCallbackLength = 8192;

// tovrelin://auth/callback with a query only: no user, password, port or fragment.
bool is_signin_callback(const ParsedUrl& url);

// Walks the form-encoded pairs of a query and hands out the decoded values named "url", one
// per call, going on after the previous hit.
class QueryUrlReader {
 public:
  explicit QueryUrlReader(std::string query) : m_query(std::move(query)) {}
  std::optional<std::string> next();

 private:
  std::string m_query;
  std::size_t m_at = 0;
};

// Decodes one form-encoded component ("+" is a space, %XX a byte; invalid UTF-8 replaced).
std::string form_decode(std::string_view text);

// "scheme://host[:port]" of a service's configured base address: an origin with no user, path,
// query or fragment, https only in a release build (a test build also takes plain http for its
// loopback stand-ins); none otherwise.
std::optional<std::string> service_origin(std::string_view base_address);
// The same with the build's rule given: plain http allowed or not.
std::optional<std::string> service_origin(std::string_view base_address, bool allow_plain_http);
// The configured identity service's origin.
std::optional<std::string> identity_origin();

// The callback inside the identity service's redirect page at `identity_origin` (scheme, host
// and port compared); none unless the page and its single "url" value are exactly as expected.
std::optional<ParsedUrl> signin_callback_from_redirect(const ParsedUrl& url,
                                                       std::string_view identity_origin);
// The same against the configured identity service.
std::optional<ParsedUrl> signin_callback_from_redirect(const ParsedUrl& url);

}  // namespace tov::browser
