/*
 * Runs posted pieces one by one as a chain of tasks: post starts a chain only when none is
 * running, and run_next takes the front piece, runs it and spawns its successor until nothing is
 * pending.
 */
#include "core/serial_queue.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "core/app.h"

namespace tov {

void SerialQueue::post(App& app, std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(work));
    if (m_running) return;
    m_running = true;
  }
  app.spawn_task([self = shared_from_this(), &app] { self->run_next(app); });
}

void SerialQueue::run_next(App& app) {
  std::function<void()> work;
  {
    std::lock_guard lock(m_mutex);
    work = std::move(m_pending.front());
    m_pending.pop_front();
  }
  try {
    work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "a queued task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "a queued task failed\n");
  }
  {
    std::lock_guard lock(m_mutex);
    // The empty test and the flag change share one lock, so a concurrent post is either seen here
    // or starts a new chain.
    if (m_pending.empty()) {
      m_running = false;
      return;
    }
  }
  // The next piece takes a worker of its own, so a long queue shares the workers fairly.
  app.spawn_task([self = shared_from_this(), &app] { self->run_next(app); });
}

}  // namespace tov
