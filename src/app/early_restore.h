#pragma once

// The first window's restore, started by the set-up hook while the window's interface is still
// loading, so its tabs' web processes start beside the interface's instead of after it. The
// window's first `browser_ui_ready` takes the outcome of that restore instead of running one
// of its own; every later call runs the restore as usual.

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/restore.h"
#include "core/app.h"

namespace tov {

// The sources of that restore: the stored session and startup setting of the profile, and what
// the restore tells the crash banner and the start's windows.
RestoreSources window_restore_sources(App& app);

// What the window shows first: the restore of `browser_ui_ready`, started on the pool for
// blocking calls (it waits on the main thread for every window and web-view operation, and
// reads the session file).
std::shared_future<RestoreOutcome> start_window_restore(App& app, const std::string& label);

class EarlyRestores {
 public:
  // Starts the restore of the window on the pool for blocking calls; a second start for the
  // same window before its outcome is taken is ignored.
  void start(App& app, const std::string& label);
  // The outcome of the window's early restore, once: none when there was none.
  std::optional<std::shared_future<RestoreOutcome>> take(const std::string& label);

 private:
  std::mutex m_mutex;
  std::map<std::string, std::shared_future<RestoreOutcome>> m_running;
};

}  // namespace tov
