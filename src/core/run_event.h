#pragma once

// Run events the shell raises when the application is about to end; the application shell
// acts on them (src/app/run_events.h).

#include <optional>

namespace tov {

enum class RunEventKind {
  ExitRequested,  // the last window closed, or an exit was asked for; never cancelled
  Exit,           // the event loop has ended; the process ends next
};

struct RunEvent {
  RunEventKind kind;
  std::optional<int> exit_code;  // none when the last window closed
};

}  // namespace tov
