#pragma once

// Thin helpers over GLib's GUri for the few address operations the browser model needs.

#include <optional>
#include <string>
#include <string_view>

namespace tov::browser {

// Parses an absolute address and answers its normalized serialization (scheme and host
// lower-cased, default port dropped, an empty path of a web address made "/", international
// host names in their ASCII form); none when the text is not a usable absolute address.
std::optional<std::string> parse_absolute_url(std::string_view text);

// The parts of a parsed absolute address, percent-encoding kept as in the serialization.
struct ParsedUrl {
  std::string serialized;
  std::string scheme;  // lower case
  std::string user;    // empty when none
  std::optional<std::string> password;
  std::optional<std::string> host;  // lower case; none for an address without an authority
  int port = -1;                    // -1 when none (or the scheme's default)
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};
std::optional<ParsedUrl> parse_url(std::string_view text);

// The text without trailing Unicode white space (invalid UTF-8 is kept as it is).
std::string trim_trailing_white_space(std::string_view text);
// The text without leading and trailing Unicode white space.
std::string trim_white_space(std::string_view text);

}  // namespace tov::browser
