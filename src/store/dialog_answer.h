#pragma once

// A native file or folder dialog's answer, handed on to a command when the person gives it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/app.h"
#include "core/shell.h"

namespace tov::store {

// A path, none when the user cancelled, or the error when no answer can come.
using DialogAnswer = Result<std::optional<std::string>>;

// Shows the dialog on the main thread and hands its first answer to `then`, as a task: nothing
// waits for the person meanwhile, however long the dialog stays up. No shell, or a dialog
// dropped unanswered: `then` gets the error `closed_text`; a second answer is ignored.
void when_dialog_answers(App& app, DialogRequest request, std::string closed_text,
                         std::function<void(DialogAnswer)> then);

}  // namespace tov::store
