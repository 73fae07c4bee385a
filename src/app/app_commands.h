#pragma once

// The application shell's own commands: `previous_run`, `crash_banner`, `browser_ui_ready` and
// those of the session kept aside after a crash.

#include "core/command.h"

namespace tov {

void register_app_commands(CommandTable& table);

}  // namespace tov
