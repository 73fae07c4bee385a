#pragma once

// Profile and session files written from a thread of their own, so the thread that made a
// change (often the main thread) never waits on the disk. Each file keeps only its newest
// pending write: a burst of changes (a page load's visit and then its title) becomes one write
// a short moment later. Writes of one file run one at a time and in order, each taking its
// snapshot of the state when it runs, so the file always ends with the newest state.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tov {

class DeferredWriter {
 public:
  explicit DeferredWriter(std::chrono::milliseconds delay);
  // Writes whatever is pending, then ends the thread. A write may hold the last owner of the
  // writer (a store it saves): ended from its own thread, the writer lets the thread finish
  // what is pending on its own instead of waiting for itself.
  ~DeferredWriter();
  DeferredWriter(const DeferredWriter&) = delete;
  DeferredWriter& operator=(const DeferredWriter&) = delete;

  // Asks for `write` to run on the writer's thread within the delay; a write of the same key
  // that has not started yet is replaced by this one.
  void schedule(const std::string& key, std::function<void()> write);

  // As `schedule`, without waiting out the delay: for a record that must reach the disk as soon
  // as it can, though not on the caller's thread. Pending writes of other files go with it.
  void schedule_now(const std::string& key, std::function<void()> write);

  // Runs every pending write now and returns when they are all done (at exit, and in tests).
  void flush();

  // How many writes have run (for tests and benchmarks).
  std::size_t writes_done() const;

 private:
  struct Queue;
  enum class Timing { AfterDelay, Now };
  void enqueue(const std::string& key, std::function<void()> write, Timing timing);
  static void run(std::shared_ptr<Queue> queue);

  std::shared_ptr<Queue> m_queue;  // shared with the thread, which may outlive this object
  std::thread m_thread;
};

}  // namespace tov
