/*
 * Checks how DeferredWriter gathers writes by file name: scheduling a name again replaces the
 * write that waits under it, while different names are written apart. flush(), schedule_now() and
 * the writer's end all run waiting writes without sitting out the delay. Writes can run on the
 * writer's own thread, so the tests share atomics or a locked vector with them and wait with
 * flush() or eventually() before they compare.
 */
#include "base/deferred_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"

namespace tov {
namespace {

using namespace std::chrono_literals;

TEST(DeferredWriter, ABurstBecomesOneWriteOfTheNewest) {
  DeferredWriter writer(200ms);
  std::vector<int> written;
  std::mutex mutex;
  for (int i = 0; i < 50; ++i) {
    // Each write captures its own i. All 50 share a name, so only the last survives, and 49 is
    // written once.
    writer.schedule("history.json", [&, i] {
      std::lock_guard lock(mutex);
      written.push_back(i);
    });
  }
  writer.flush();
  EXPECT_EQ(written, std::vector<int>{49});
  EXPECT_EQ(writer.writes_done(), 1u);
}

TEST(DeferredWriter, FilesAreWrittenApartAndWithoutAFlushWithinTheDelay) {
  DeferredWriter writer(50ms);
  std::atomic<int> settings{0}, session{0};
  writer.schedule("settings.json", [&] { ++settings; });
  writer.schedule("session.json", [&] { ++session; });
  testing::eventually([&] { return settings != 0 && session != 0; });
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(session, 1);
}

TEST(DeferredWriter, AChangeDuringAWriteIsWrittenAgainAfterIt) {
  DeferredWriter writer(0ms);
  std::atomic<bool> first_running{false}, release{false};
  std::vector<std::string> order;
  std::mutex mutex;
  writer.schedule("f", [&] {
    first_running = true;
    while (!release) std::this_thread::sleep_for(1ms);
    std::lock_guard lock(mutex);
    order.push_back("first");
  });
  while (!first_running) std::this_thread::sleep_for(1ms);
  writer.schedule("f", [&] {
    std::lock_guard lock(mutex);
    order.push_back("second");
  });
  // This has to come before flush(), which waits for the running write; the other way round, the
  // first write would spin for ever.
  release = true;
  writer.flush();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST(DeferredWriter, AnUrgentWriteDoesNotWaitOutTheDelay) {
  // With a delay of an hour, run reaches 2 only if the urgent write takes the waiting
  // settings.json along.
  DeferredWriter writer(1h);
  std::atomic<int> run{0};
  writer.schedule("settings.json", [&] { ++run; });
  writer.schedule_now("run.json", [&] { ++run; });
  testing::eventually([&] { return run >= 2; });
  EXPECT_EQ(run, 2);
  // Later ordinary writes wait again.
  writer.schedule("settings.json", [&] { ++run; });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(run, 2);
}

// A store's write holds the store, and the store the writer: when the rest of the program has
// let both go meanwhile, the writer ends on its own thread. That must not take the process down.
TEST(DeferredWriter, AWriteHoldingTheLastOwnerEndsTheWriterOnItsOwnThread) {
  std::atomic<bool> wrote{false};
  {
    auto writer = std::make_shared<DeferredWriter>(0ms);
    writer->schedule("f", [keep = writer, &wrote] { wrote = true; });
  }
  testing::eventually([&] { return wrote.load(); });
  EXPECT_TRUE(wrote);
  std::this_thread::sleep_for(50ms);  // the thread lets the write go, then ends
}

TEST(DeferredWriter, EndingWritesWhatIsPending) {
  std::atomic<int> written{0};
  {
    // The delay is far from over when the block closes, so the destructor has to run the write.
    // The counter lives outside the block and is still there for it.
    DeferredWriter writer(10s);
    writer.schedule("f", [&] { ++written; });
  }
  EXPECT_EQ(written, 1);
}

}  // namespace
}  // namespace tov
