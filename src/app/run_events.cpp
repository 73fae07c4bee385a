/*
 * Keeps a mutex-guarded list of hooks and passes run events through it.
 */
#include "app/run_events.h"

#include <mutex>
#include <vector>

namespace tov {

namespace {
std::mutex g_mutex;
std::vector<RunEventHook>& hooks() {
  static std::vector<RunEventHook> list;
  return list;
}
}  // namespace

void add_run_event_hook(RunEventHook hook) {
  std::lock_guard lock(g_mutex);
  hooks().push_back(std::move(hook));
}

void on_run_event(App& app, const RunEvent& event) {
  // Hooks run unlocked from this copy, so one may add another without deadlock; the addition first
  // runs on a later event.
  std::vector<RunEventHook> copy;
  {
    std::lock_guard lock(g_mutex);
    copy = hooks();
  }
  for (const auto& hook : copy) hook(app, event);
}

}  // namespace tov
