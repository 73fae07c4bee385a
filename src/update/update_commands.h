#pragma once

#include "core/command.h"

namespace tov::update {

// get_update_state, check_for_updates, install_update, set_update_auto_check,
// skip_update_version, forget_skipped_update.
void register_update_commands(CommandTable& table);

}  // namespace tov::update
