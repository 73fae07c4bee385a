#pragma once

// Profile and session files written from a thread of their own, so the thread that made a
// change (often the main thread) never waits on the disk. Each file keeps only its newest
// pending write: a burst of changes (a page load's visit and then its title) becomes one write
// a short moment later. Writes of one file run one at a time and in order, each taking its
// snapshot of the state when it runs, so the file always ends with the newest state.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace tov {

class DeferredWriter {
 public:
  explicit DeferredWriter(std::chrono::milliseconds delay);
  ~DeferredWriter();  // writes whatever is pending, then ends the thread
  DeferredWriter(const DeferredWriter&) = delete;
  DeferredWriter& operator=(const DeferredWriter&) = delete;

  // Asks for `write` to run on the writer's thread within the delay; a write of the same key
  // that has not started yet is replaced by this one.
  void schedule(const std::string& key, std::function<void()> write);

  // Runs every pending write now and returns when they are all done (at exit, and in tests).
  void flush();

  // How many writes have run (for tests and benchmarks).
  std::size_t writes_done() const;

 private:
  void run();

  const std::chrono::milliseconds m_delay;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::map<std::string, std::function<void()>> m_pending;
  std::chrono::steady_clock::time_point m_due;
  bool m_flush = false;
  bool m_busy = false;
  bool m_stop = false;
  std::size_t m_done = 0;
  std::thread m_thread;
};

}  // namespace tov
