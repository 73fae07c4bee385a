#include "core/command.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "../../support/fake_app.h"

namespace tov {
namespace {

TEST(CommandTest, UnknownNameIsNotConsumed) {
  testing::FakeApp app;
  CommandTable table;
  int replies = 0;
  EXPECT_FALSE(dispatch(table, Call{app, "get_tabs"}, [&](CommandResult) { ++replies; }));
  EXPECT_EQ(replies, 0);
  EXPECT_EQ(not_found_text("get_tabs"), "Command get_tabs not found");
}

TEST(CommandTest, EveryModeAnswersOnceEvenWhenTheBodyThrows) {
  testing::FakeApp app;
  CommandTable table;
  table.add("ok", RunMode::AtOnce, [](const Call&) -> CommandResult { return Json(1); });
  table.add("boom", RunMode::Task,
            [](const Call&) -> CommandResult { throw std::runtime_error("x"); });
  for (const char* name : {"ok", "boom"}) {
    int replies = 0;
    EXPECT_TRUE(dispatch(table, Call{app, name}, [&](CommandResult) { ++replies; }));
    EXPECT_EQ(replies, 1) << name;
  }
}

// Tasks and blocking commands go to different pools: a command that waits on something outside
// the browser never holds a task worker.
TEST(CommandTest, ABlockingCommandRunsOnThePoolForBlockingCalls) {
  struct PoolsApp : testing::FakeApp {
    std::vector<std::function<void()>> tasks, blocking;
    void spawn_task(std::function<void()> work) override { tasks.push_back(std::move(work)); }
    void spawn_blocking(std::function<void()> work) override {
      blocking.push_back(std::move(work));
    }
  } app;
  CommandTable table;
  table.add("wait", RunMode::Blocking, [](const Call&) -> CommandResult { return Json(2); });
  table.add("work", RunMode::Task, [](const Call&) -> CommandResult { return Json(3); });
  std::vector<Json> answers;
  auto keep = [&](CommandResult r) { answers.push_back(r ? *r : Json(r.message())); };
  EXPECT_TRUE(dispatch(table, Call{app, "wait"}, keep));
  EXPECT_TRUE(dispatch(table, Call{app, "work"}, keep));
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(app.blocking.size(), 1u);
  ASSERT_EQ(app.tasks.size(), 1u);
  app.blocking[0]();
  app.tasks[0]();
  EXPECT_EQ(answers, (std::vector<Json>{Json(2), Json(3)}));
}

// A command answered later gives its task back as soon as its body has started the work: the
// answer comes from the callback, once, even from a body that throws after handing it on.
TEST(CommandTest, ACommandAnsweredLaterHoldsNoWorkerForItsAnswer) {
  struct PoolsApp : testing::FakeApp {
    std::vector<std::function<void()>> tasks;
    void spawn_task(std::function<void()> work) override { tasks.push_back(std::move(work)); }
  } app;
  CommandTable table;
  std::vector<Reply> started;
  table.add_answered_later("later", [&](const Call& call, Reply reply) {
    started.push_back(reply);
    if (call.args.value("throw", false)) throw std::runtime_error("after");
  });
  std::vector<Json> answers;
  auto keep = [&](CommandResult r) { answers.push_back(r ? *r : Json(r.message())); };
  EXPECT_TRUE(dispatch(table, Call{app, "later"}, keep));
  EXPECT_TRUE(dispatch(table, Call{app, "later", {{"throw", true}}}, keep));
  ASSERT_EQ(app.tasks.size(), 2u);
  for (auto& task : app.tasks) task();  // each returns without an answer of its own
  EXPECT_EQ(answers, (std::vector<Json>{Json("internal error: after")}));
  ASSERT_EQ(started.size(), 2u);
  started[0](Json(4));
  started[1](Json(5));  // already answered by the throw
  EXPECT_EQ(answers, (std::vector<Json>{Json("internal error: after"), Json(4)}));
}

}  // namespace
}  // namespace tov
