/*
 * Exercises the pool's growth, shrinking, error handling and shutdown with real threads. Latches
 * and promises fix the moments at which the thread count is read. The limits are given as the
 * workers kept, the most allowed, and the idle time after which extra ones end.
 */
#include "platform/ground/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "support/eventually.h"

namespace tov::platform {
namespace {

TEST(WorkerPoolTest, RunsEveryPostedWorkBeforeShutdownReturns) {
  std::atomic<int> done{0};
  {
    WorkerPool pool("test", PoolLimits{1, 3, std::chrono::milliseconds(50)});
    for (int i = 0; i < 200; ++i) pool.post([&] { done.fetch_add(1); });
    pool.shutdown();
  }
  EXPECT_EQ(done.load(), 200);
}

TEST(WorkerPoolTest, GrowsWhileEveryWorkerIsBusyUpToItsLimit) {
  WorkerPool pool("test", PoolLimits{0, 3, std::chrono::seconds(30)});
  std::latch started(3);
  std::promise<void> release;
  // Shared, so that several tasks can wait for the one release; each task holds its own copy.
  auto gate = release.get_future().share();
  for (int i = 0; i < 3; ++i)
    pool.post([&, gate] {
      started.count_down();
      gate.wait();
    });
  started.wait();  // three blocked calls run at once
  EXPECT_EQ(pool.thread_count(), 3u);
  std::atomic<bool> fourth{false};
  pool.post([&] { fourth = true; });
  EXPECT_EQ(pool.thread_count(), 3u);
  // Must come before shutdown, which waits for posted work and would otherwise hang on the blocked
  // tasks.
  release.set_value();
  pool.shutdown();
  EXPECT_TRUE(fourth.load());
}

TEST(WorkerPoolTest, ExtraWorkersEndWhenIdleAndAThrowingTaskDoesNotKillThePool) {
  WorkerPool pool("test", PoolLimits{1, 4, std::chrono::milliseconds(20)});
  pool.post([] { throw std::runtime_error("boom"); });
  std::promise<void> ran;
  pool.post([&] { ran.set_value(); });
  ran.get_future().wait();
  // Waits for the idle extras to go; the exact check after it shows that the last worker stays.
  testing::eventually([&] { return pool.thread_count() <= 1; });
  EXPECT_EQ(pool.thread_count(), 1u);
  std::promise<void> again;
  pool.post([&] { again.set_value(); });
  EXPECT_EQ(again.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(WorkerPoolTest, WorkPostedAfterShutdownIsDropped) {
  WorkerPool pool("test", PoolLimits{1, 1, std::chrono::seconds(1)});
  pool.shutdown();
  bool ran = false;
  pool.post([&] { ran = true; });
  EXPECT_FALSE(ran);
  // The minimum of one worker no longer holds once the pool is shut down.
  EXPECT_EQ(pool.thread_count(), 0u);
}

}  // namespace
}  // namespace tov::platform
