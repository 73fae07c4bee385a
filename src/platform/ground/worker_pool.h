#pragma once

// A pool of worker threads for task commands and blocking calls. Toolkit-free.
//
// The pool keeps `min_threads` workers alive and starts more, up to `max_threads`, while every
// worker is busy; the extra ones end after `idle_timeout` without work. Work posted after
// `shutdown` is dropped.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tov::platform {

struct PoolLimits {
  std::size_t min_threads = 1;
  std::size_t max_threads = 4;
  std::chrono::milliseconds idle_timeout{10000};
};

class WorkerPool {
 public:
  WorkerPool(std::string name, PoolLimits limits);
  ~WorkerPool();  // shutdown()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> work);

  // Runs what is queued, then joins every worker. Waits for running work to end.
  void shutdown();

  std::size_t thread_count() const;

 private:
  void worker_main();
  void start_worker_locked();

  std::string m_name;
  PoolLimits m_limits;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_exited;
  std::deque<std::function<void()>> m_queue;
  std::vector<std::thread> m_threads;
  std::vector<std::thread::id> m_finished;  // workers that left on their own, to be joined
  std::size_t m_live = 0;
  std::size_t m_idle = 0;
  bool m_stopping = false;
};

}  // namespace tov::platform
