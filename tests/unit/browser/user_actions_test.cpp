// The user's actions in a page: one opens one thing and launches one other program, for a few
// seconds, and a new one is needed for the next; the user's own link wins the action's window.

#include "browser/navigation/user_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Within one action the page's new windows ask in the engine's order (a capture listener's
// window.open before the activation of the link the user clicked); once the page has handled the
// action, the claims are settled. One window opens: the one asked with the most right, the first
// of those.
TEST_F(UserActionsTest, TheWindowOfTheUsersOwnLinkWinsTheAction) {
  using enum Opener;
  struct Case {
    std::string name;
    std::vector<Opener> asking;
    int opens;  // the index of the request that opens; -1 for none
  };
  const std::vector<Case> cases = {
      {"one script window", {Script}, 0},
      {"twenty script windows", std::vector<Opener>(20, Script), 0},
      {"a pop-under before the link the user clicked", {Script, UserPress}, 1},
      {"a script after the link the user clicked", {UserPress, Script}, 0},
      {"a script's window before its own link click", {Script, Activation}, 1},
      {"a script's window after its own link click", {Activation, Script}, 0},
      {"a script's link click before the user's", {Activation, UserPress}, 1},
      {"two links the user activated", {UserPress, UserPress}, 0},
      {"two links a script activated", {Activation, Activation}, 0},
      {"script, script's link, user's link", {Script, Activation, UserPress, Script}, 2},
  };
  for (const auto& c : cases) {
    UserActions fresh{[this] { return now; }};
    fresh.note_action("tab-1");
    std::vector<std::optional<UserActions::Claim>> claims;
    for (Opener opener : c.asking) claims.push_back(fresh.claim("tab-1", opener));
    int opened = -1;
    int count = 0;
    for (std::size_t i = 0; i < claims.size(); ++i) {
      if (claims[i] && fresh.settle("tab-1", *claims[i])) {
        opened = static_cast<int>(i);
        ++count;
      }
    }
    EXPECT_EQ(opened, c.opens) << c.name;
    EXPECT_LE(count, 1) << c.name;
    // The action is spent: nothing more opens, no dialog either.
    EXPECT_FALSE(fresh.claim("tab-1", UserPress)) << c.name;
    EXPECT_FALSE(fresh.take("tab-1")) << c.name;
  }
}

// A claim needs the user's recent action, and holds only for the action it was made in.
TEST_F(UserActionsTest, AClaimHoldsForItsOwnActionOnly) {
  EXPECT_FALSE(actions.claim("tab-1", Opener::UserPress));
  actions.note_action("tab-1");
  auto claim = actions.claim("tab-1", Opener::Script);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(actions.holds("tab-1", *claim));
  // A dialog waits for no claimed window.
  EXPECT_FALSE(actions.take("tab-1"));
  now += 10ms;
  actions.note_action("tab-1");
  EXPECT_FALSE(actions.holds("tab-1", *claim));
  EXPECT_FALSE(actions.settle("tab-1", *claim));
  auto next = actions.claim("tab-1", Opener::Script);
  ASSERT_TRUE(next);
  now += UserActions::kLasts + 1ms;
  EXPECT_FALSE(actions.settle("tab-1", *next));
  // Another view's action claims nothing of this one's.
  actions.note_action("tab-2");
  EXPECT_FALSE(actions.claim("tab-1", Opener::UserPress));
}

// One action hands at most one address to another program, whatever the page asks, beside the
// one window it may open.
TEST_F(UserActionsTest, OneActionLaunchesOneProgram) {
  struct Case {
    std::string name;
    bool acted;
    std::chrono::milliseconds later;
    int asks;
    int launched;
  };
  const std::vector<Case> cases = {
      {"without the user's action", false, 0ms, 30, 0},
      {"thirty asks in one action", true, 0ms, 30, 1},
      {"one ask", true, 0ms, 1, 1},
      {"at the end of the action's time", true, UserActions::kLasts, 30, 1},
      {"after the action's time", true, UserActions::kLasts + 1ms, 30, 0},
  };
  for (const auto& c : cases) {
    auto at = now;
    UserActions fresh{[&at] { return at; }};
    if (c.acted) fresh.note_action("tab-1");
    at += c.later;
    int launched = 0;
    for (int i = 0; i < c.asks; ++i) launched += fresh.take_launch("tab-1") ? 1 : 0;
    EXPECT_EQ(launched, c.launched) << c.name;
  }
  // The launch and the window are each the action's own; the next action launches again.
  actions.note_action("tab-1");
  EXPECT_TRUE(actions.take_launch("tab-1"));
  EXPECT_TRUE(actions.take("tab-1"));
  EXPECT_FALSE(actions.take_launch("tab-1"));
  EXPECT_FALSE(actions.take_launch("tab-2"));
  now += 10ms;
  actions.note_action("tab-1");
  EXPECT_TRUE(actions.take_launch("tab-1"));
}

}  // namespace
}  // namespace tov::browser
