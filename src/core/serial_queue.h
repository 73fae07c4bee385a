#pragma once

// Work that must happen in the order it was sent, one piece at a time, still on the task
// workers: a queue hands its next piece to a worker only when the one before it has ended, so
// no worker ever waits on it and two pieces never run at once or overtake each other.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tov {

class App;

class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
 public:
  // Only as a shared object: a piece handed to a worker keeps its queue alive.
  static std::shared_ptr<SerialQueue> create() {
    return std::shared_ptr<SerialQueue>(new SerialQueue());
  }
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Runs `work` on a task worker of `app` after everything posted before it.
  void post(App& app, std::function<void()> work);

 private:
  SerialQueue() = default;
  // Runs the oldest piece, then hands the next one (if any) to a worker of its own.
  void run_next(App& app);

  std::mutex m_mutex;
  std::deque<std::function<void()>> m_pending;
  bool m_running = false;  // a piece is on a worker or about to be
};

}  // namespace tov
