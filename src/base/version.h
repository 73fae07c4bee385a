#pragma once

// Release versions: major.minor.patch with an optional pre-release text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tov {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::optional<std::string> pre_release;

  bool operator==(const Version&) const = default;
};

// Reads a version text: white space around it is trimmed and one leading v or V dropped;
// everything from the first "+" on (build information) is ignored; what follows the first "-" is
// the pre-release text and must not be empty; what remains must be exactly three groups of
// decimal digits separated by ".", each within 64 bits. Anything else is refused.
Result<Version> parse_version(std::string_view text);

// The text form: the three numbers joined by ".", then "-" and the pre-release text if any.
std::string version_text(const Version& version);

// The reader error for a refused version text.
std::string version_refusal_text(std::string_view text);

}  // namespace tov
