#pragma once

#include "core/command.h"

namespace tov {

// The dispatcher's one table, built on first use from every subsystem's registration.
const CommandTable& command_table();

}  // namespace tov
