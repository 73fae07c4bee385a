#include "core/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "../../support/fake_app.h"
#include "core/command.h"

namespace tov {
namespace {

// Every task on a thread of its own: nothing but the queue keeps its pieces in order.
class ThreadsApp : public testing::FakeApp {
 public:
  ~ThreadsApp() override { join(); }
  bool on_main_thread() const override { return false; }
  void spawn_task(std::function<void()> work) override {
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back(std::move(work));
  }
  void join() {
    for (;;) {
      std::vector<std::thread> threads;
      {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
      }
      if (threads.empty()) return;
      for (auto& t : threads) t.join();
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::thread> m_threads;
};

TEST(SerialQueue, PiecesRunOneAtATimeInTheOrderPostedOffThePostingThread) {
  ThreadsApp app;
  auto queue = SerialQueue::create();
  std::vector<int> ran;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> on_poster{false};
  const auto poster = std::this_thread::get_id();
  for (int i = 0; i < 500; ++i) {
    queue->post(app, [&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      if (std::this_thread::get_id() == poster) on_poster = true;
      ran.push_back(i);  // unguarded on purpose: only one piece runs at a time
      running.fetch_sub(1);
    });
  }
  app.join();
  ASSERT_EQ(ran.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(ran[i], i);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(on_poster);
}

// A piece that throws does not stop the queue.
TEST(SerialQueue, AFailedPieceLetsTheNextOnesRun) {
  ThreadsApp app;
  auto queue = SerialQueue::create();
  std::atomic<int> after{0};
  queue->post(app, [] { throw std::runtime_error("x"); });
  queue->post(app, [&] { ++after; });
  app.join();
  EXPECT_EQ(after, 1);
}

// Calls of one queue answer in the order they were dispatched; other calls do not wait on them.
TEST(SerialQueue, InOrderCommandsJoinTheirQueue) {
  ThreadsApp app;
  auto queue = SerialQueue::create();
  CommandTable table;
  std::vector<int> seen;
  table.add_in_order(
      "step", [queue](const Call&) { return queue; },
      [&](const Call& call) -> CommandResult {
        seen.push_back(call.args["n"].get<int>());
        return Json(nullptr);
      });
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(dispatch(table, Call{app, "step", Json{{"n", i}}}, [](CommandResult) {}));
  }
  app.join();
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[i], i);
}

}  // namespace
}  // namespace tov
