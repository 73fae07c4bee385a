/*
 * Runs a window's session restore on a blocking-pool thread and hands its outcome over through a
 * shared future. The map of running restores, guarded by one mutex, ties a start to the later take
 * for the same label. The callbacks built here pass the restore's progress on to the crash
 * banner's state and close the set of start windows. They and the pool job hold the application by
 * reference, so it must outlive them.
 */
#include "app/early_restore.h"

#include <exception>

#include "app/crashed_session.h"
#include "app/session.h"
#include "app/start_windows.h"
#include "browser/tabs/browser_tab_operations.h"
#include "store/store.h"

namespace tov {

namespace {

RestoreOutcome run_window_restore(App& app, const std::string& label) {
  browser::BrowserTabOperations ops(app);
  return restore_session(app.state<browser::BrowserState>(), ops, label,
                         window_restore_sources(app));
}

}  // namespace

RestoreSources window_restore_sources(App& app) {
  RestoreSources sources;
  sources.startup_restores = [&app] {
    return app.state<store::Store>().startup() == store::StartupBehaviour::Restore;
  };
  sources.session_file = session_path();
  // After a crash the banner says the tabs are open again only once these say every one is.
  sources.reopened = [&app](const SessionReopening& reopening) {
    crashed_session_reopened(app, reopening);
  };
  sources.claimed = [&app](std::string_view window, const SessionWindow& not_made) {
    crashed_window_claimed(app, window, not_made);
  };
  // The windows there now are the start's: the crash banner shows in those alone.
  sources.attempted = [&app] {
    crashed_session_attempt_over(app);
    // Without a managed `StartWindows` only the crash banner's state is told.
    auto start = app.try_state<StartWindows>();
    if (!start) return;
    auto& state = app.state<browser::BrowserState>();
    // The temporary guard lives to the end of the statement, so the window manager stays locked
    // during `close`.
    start->close(state.window_manager.lock()->window_counter);
  };
  return sources;
}

std::shared_future<RestoreOutcome> start_window_restore(App& app, const std::string& label) {
  // Shared with the job, because this function returns before the promise is fulfilled.
  auto done = std::make_shared<std::promise<RestoreOutcome>>();
  auto outcome = done->get_future().share();
  app.spawn_blocking([&app, label, done] {
    try {
      done->set_value(run_window_restore(app, label));
    } catch (...) {
      // Rethrown to whoever calls `get()` on the future; otherwise a waiter would never wake.
      done->set_exception(std::current_exception());
    }
  });
  return outcome;
}

void EarlyRestores::start(App& app, const std::string& label) {
  std::lock_guard lock(m_mutex);
  // The label is looked up first because evaluating the `emplace` arguments would already launch a
  // second restore.
  if (!m_running.count(label)) m_running.emplace(label, start_window_restore(app, label));
}

std::optional<std::shared_future<RestoreOutcome>> EarlyRestores::take(const std::string& label) {
  std::lock_guard lock(m_mutex);
  auto it = m_running.find(label);
  if (it == m_running.end()) return std::nullopt;
  auto outcome = std::move(it->second);
  // Erased on taking, so a second take for the label gives none.
  m_running.erase(it);
  return outcome;
}

}  // namespace tov
