#include "core/command.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tov
