/*
 * Holds one process-wide callback behind a mutex and runs it on request.
 */
#include "store/history_cleared.h"

#include <mutex>
#include <utility>

namespace tov::store {

namespace {

std::mutex g_mutex;

std::function<void()>& listener() {
  static std::function<void()> instance;
  return instance;
}

}  // namespace

void on_history_cleared(std::function<void()> listener_to_call) {
  std::lock_guard lock(g_mutex);
  listener() = std::move(listener_to_call);
}

void history_cleared() {
  std::function<void()> call;
  {
    std::lock_guard lock(g_mutex);
    call = listener();
  }
  // Runs a copy after the lock is released, so a listener may itself call on_history_cleared
  // without deadlocking.
  if (call) call();
}

}  // namespace tov::store
