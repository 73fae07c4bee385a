#pragma once

// A display-free App for unit tests: tasks run inline (or wait to run out of order), events are
// recorded.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"

namespace tov::testing {

struct EmittedEvent {
  std::string target;  // empty for every window
  std::string event;
  Json payload;
};

class FakeApp : public App {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(m_mutex);
    events.push_back({"", std::string(event), payload});
  }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override {
    std::lock_guard lock(m_mutex);
    events.push_back({std::string(label), std::string(event), payload});
  }
  bool window_listens(std::string_view, std::string_view) const override { return true; }
  bool on_main_thread() const override { return true; }
  void post_main(std::function<void()> work) override { work(); }
  void spawn_task(std::function<void()> work) override {
    if (hold_tasks) {
      std::lock_guard lock(m_mutex);
      m_held_tasks.push_back(std::move(work));
      return;
    }
    work();
  }
  void spawn_blocking(std::function<void()> work) override { work(); }
  void request_exit(int status) override { exit_status = status; }

  std::vector<EmittedEvent> take_events() {
    std::lock_guard lock(m_mutex);
    return std::exchange(events, {});
  }

  // Runs the held tasks, the newest first, and those they start in turn, until none is left:
  // workers run tasks side by side, in no order of their posting.
  void run_tasks_newest_first() {
    for (;;) {
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_held_tasks);
      }
      if (tasks.empty()) return;
      for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) (*task)();
    }
  }

  std::vector<EmittedEvent> events;
  int exit_status = -1;
  // Tasks wait for `run_tasks_newest_first` instead of running inline.
  bool hold_tasks = false;

 private:
  std::mutex m_mutex;
  std::vector<std::function<void()>> m_held_tasks;
};

}  // namespace tov::testing
