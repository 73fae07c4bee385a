#pragma once

// The application shell's own commands: `previous_run` and `browser_ui_ready`.

#include "core/command.h"

namespace tov {

void register_app_commands(CommandTable& table);

}  // namespace tov
