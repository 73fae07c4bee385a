// The user's actions in a page: one opens one thing, for a few seconds, and a new one is needed
// for the next.

#include "browser/navigation/user_actions.h"

#include <gtest/gtest.h>

namespace tov::browser {
namespace {

using namespace std::chrono_literals;

class UserActionsTest : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point now{1000s};
  UserActions actions{[this] { return now; }};
};

TEST_F(UserActionsTest, NothingWithoutTheUsersAction) {
  EXPECT_FALSE(actions.take("tab-1"));
  actions.note_action("tab-2");
  EXPECT_FALSE(actions.take("tab-1"));
}

TEST_F(UserActionsTest, OneActionOpensOneThing) {
  actions.note_action("tab-1");
  EXPECT_TRUE(actions.take("tab-1"));
  int more = 0;
  for (int i = 0; i < 200; ++i) more += actions.take("tab-1") ? 1 : 0;
  EXPECT_EQ(more, 0);
  // The next action of the user's opens the next one.
  now += 10ms;
  actions.note_action("tab-1");
  EXPECT_TRUE(actions.take("tab-1"));
  EXPECT_FALSE(actions.take("tab-1"));
}

TEST_F(UserActionsTest, EachViewHasItsOwnActions) {
  actions.note_action("tab-1");
  actions.note_action("tab-2");
  EXPECT_TRUE(actions.take("tab-2"));
  EXPECT_TRUE(actions.take("tab-1"));
  EXPECT_FALSE(actions.take("tab-2"));
}

TEST_F(UserActionsTest, AnActionLastsAFewSeconds) {
  actions.note_action("tab-1");
  now += UserActions::kLasts;
  EXPECT_TRUE(actions.take("tab-1"));
  actions.note_action("tab-1");
  now += UserActions::kLasts + 1ms;
  EXPECT_FALSE(actions.take("tab-1"));
  // Old actions are let go.
  actions.note_action("tab-2");
  EXPECT_EQ(actions.kept(), 1u);
}

TEST_F(UserActionsTest, WhatTheUserPutAwaySpendsTheAction) {
  actions.note_action("tab-1");
  actions.spend("tab-1");
  EXPECT_FALSE(actions.take("tab-1"));
  actions.spend("tab-9");  // a view with no action: nothing to spend
  EXPECT_EQ(actions.kept(), 1u);
  actions.note_action("tab-1");
  EXPECT_TRUE(actions.take("tab-1"));
}

}  // namespace
}  // namespace tov::browser
