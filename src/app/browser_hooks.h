#pragma once

// Gives the browser its way to the session save and the window-event handler (see
// browser/tabs/session_hooks.h). The set-up hook calls it; fixtures that run the browser with the
// shell's behaviour call it too.

#include "core/app.h"

namespace tov {

void install_browser_hooks(App& app);

}  // namespace tov
