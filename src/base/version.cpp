/*
 * Reads a version text by cutting a single view down step by step, and writes the parts back
 * without the build information: "v1.2.3-rc.1+b7" becomes 1, 2, 3 and "rc.1", then "1.2.3-rc.1".
 */
#include "base/version.h"

#include <charconv>

#include "base/utf8.h"

namespace tov {

std::string version_refusal_text(std::string_view text) {
  return "`" + std::string(text) + "` is not a version this browser understands";
}

namespace {
// Leading zeros pass, so "01" reads as 1; a number above 2^64-1 makes from_chars report an error.
bool read_number(std::string_view digits, std::uint64_t& out) {
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return error == std::errc() && end == digits.data() + digits.size();
}
}  // namespace

Result<Version> parse_version(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  // Must come before the search for "-": in "1.2.3+a-b" the dash belongs to the build information
  // and starts no pre-release text.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) rest = rest.substr(0, plus);

  Version version;
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (pre.empty()) return make_error(version_refusal_text(text));
    version.pre_release = std::string(pre);
    // Dots in the pre-release text must be gone before the groups are counted.
    rest = rest.substr(0, dash);
  }

  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return make_error(version_refusal_text(text));
    std::string_view group = last ? rest : rest.substr(0, dot);
    if (!read_number(group, *parts[i])) return make_error(version_refusal_text(text));
    if (!last) rest.remove_prefix(dot + 1);
  }
  return version;
}

std::string version_text(const Version& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (version.pre_release) text += "-" + *version.pre_release;
  return text;
}

}  // namespace tov
