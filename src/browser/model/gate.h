#pragma once

// The own-interface gate of the account and vault commands: only the interface web view of a
// registered browser window passes (never a tab's page, never the setup window).

#include <string_view>

#include "base/result.h"
#include "core/command.h"

namespace tov {

inline constexpr std::string_view kOwnInterfaceRefusal =
    "this command is only available to the browser's own interface";

// Answers the refusal text as the error when the caller is not allowed.
Status require_own_interface(const Call& call);

}  // namespace tov
