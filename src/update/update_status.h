#pragma once

// The outcome of a check as the interface reads it, and the update state every update
// command answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "base/version.h"

namespace tov::update {

enum class UpdateProblem { Unreachable, Unreadable, Untrusted };
std::string_view problem_name(UpdateProblem problem);  // "unreachable", ...

struct StatusUnknown {};
struct StatusUpToDate {};
struct StatusAvailable {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> released;
  bool is_signed = false;
  bool installable = true;
  bool reboot = false;
};
struct StatusNotForThisPlatform {
  Version version;
};
struct StatusCannotInstall {
  Version version;
};
struct StatusSkipped {
  Version version;
};
struct StatusFailed {
  UpdateProblem problem;
  std::string detail;
};

using UpdateStatus = std::variant<StatusUnknown, StatusUpToDate, StatusAvailable,
                                  StatusNotForThisPlatform, StatusCannotInstall, StatusSkipped,
                                  StatusFailed>;

// {"kind": ..., then the kind's members in order}.
Json update_status_json(const UpdateStatus& status);

}  // namespace tov::update
