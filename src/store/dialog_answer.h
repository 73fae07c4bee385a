#pragma once

// Waiting for a native file or folder dialog from a command's task.

#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "base/result.h"
#include "core/shell.h"

namespace tov::store {

// Shows the dialog on the main thread and waits (off the main thread) for its one answer: a
// path, or none when the user cancelled. When the answer can no longer come (no shell, or the
// request or its callback dropped unanswered) the error is `closed_text`; a second answer
// from the dialog is ignored.
Result<std::optional<std::string>> await_dialog(App& app, DialogRequest request,
                                                std::string_view closed_text);

}  // namespace tov::store
