#pragma once

// The origin of a page as site permissions key it: scheme, host and a non-default port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tov::permissions {

struct SiteOrigin {
  std::string scheme;                 // "http" or "https"
  std::string host;                   // lower case; an IPv6 address inside its brackets
  std::optional<std::uint16_t> port;  // none for the scheme's default port
  bool operator==(const SiteOrigin&) const = default;
};

// The origin of an absolute http or https address; none for any other address (another
// scheme, no host, relative, empty). User name, password, path, query and fragment are ignored.
std::optional<SiteOrigin> parse_origin(std::string_view address);

// "scheme://host" followed by ":port" when there is one: the key decisions are stored under.
std::string origin_text(const SiteOrigin& origin);

}  // namespace tov::permissions
