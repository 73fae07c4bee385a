#pragma once

// The set-up hook: runs once on the main thread when the event loop is ready, after the
// window "main" has been created hidden. A failure is fatal ("Failed to setup app: ...").

#include "app/app.h"
#include "base/result.h"

namespace tov {

Status app_setup(App& app);

}  // namespace tov
