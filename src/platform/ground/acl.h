#pragma once

// The admission check the bridge runs on every call from an interface view.

#include <optional>
#include <string>
#include <string_view>

#include "platform/ground/context.h"

namespace tov::platform {

// Glob over the whole label, case-sensitive; '*' is any run of characters, the empty run too.
bool label_glob_match(std::string_view pattern, std::string_view label);

enum class CallOrigin { Local, Remote };

// Nothing when admitted; otherwise the refusal text "Command <name> not allowed by ACL".
std::optional<std::string> check_admission(const Capability& capability, std::string_view name,
                                           std::string_view window_label, CallOrigin origin);

std::string refusal_text(std::string_view name);

}  // namespace tov::platform
