#pragma once

#include "core/command.h"

namespace tov::permissions {

// The site-permission commands: prompts and their answers, one site's or one tab's records,
// changing and resetting decisions, and the list of sites. Each acts on the store of the window
// that hosts the calling web view.
void register_permission_commands(CommandTable& table);

}  // namespace tov::permissions
