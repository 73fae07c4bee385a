/*
 * Checks which listeners an event is delivered to, given how far the event reaches and the scope
 * each listener was added with. Every registry test starts from the same two windows and five
 * listeners, then asks for the targets of an event or whether a window listens to it. Targets come
 * grouped by view, each with the ids to call there.
 */
#include "platform/interface/listener_registry.h"

#include <gtest/gtest.h>

namespace tov::platform {
namespace {

using Ids = std::vector<std::uint64_t>;

// Keyed by view label, so the order of the targets does not matter, while the order of ids within
// one still does.
std::map<std::string, Ids> as_map(const std::vector<DeliveryTarget>& targets) {
  std::map<std::string, Ids> out;
  for (const auto& t : targets) out[t.view_label] = t.ids;
  return out;
}

// GoogleTest builds a new fixture for each test, so removals in one do not reach another.
class ListenerRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two windows; each interface view carries its window's label.
    r.add("main", "main", 1, "tabs-changed", ListenScope::Window);
    r.add("main", "main", 2, "bookmarks-changed", ListenScope::Any);
    r.add("main", "main", 3, "bookmarks-changed", ListenScope::Window);
    // Id 1 is taken in the other view as well: ids need to differ only within a view.
    r.add("window-2", "window-2", 1, "tabs-changed", ListenScope::Window);
    r.add("window-2", "window-2", 7, "bookmarks-changed", ListenScope::Any);
  }
  ListenerRegistry r;
};

TEST_F(ListenerRegistryTest, EmitToEveryWindowReachesBothScopesEverywhere) {
  EXPECT_EQ(as_map(r.targets(Reach::Everyone, "", "bookmarks-changed")),
            (std::map<std::string, Ids>{{"main", {2, 3}}, {"window-2", {7}}}));
}

TEST_F(ListenerRegistryTest, EmitToOneWindowReachesItsWindowScopeAndAnyScopeElsewhere) {
  // Id 3 in main is left out, as it hears only its own window's events; id 2 there has any scope
  // and is reached.
  EXPECT_EQ(as_map(r.targets(Reach::WindowAndAny, "window-2", "bookmarks-changed")),
            (std::map<std::string, Ids>{{"main", {2}}, {"window-2", {7}}}));
  EXPECT_EQ(as_map(r.targets(Reach::WindowAndAny, "main", "tabs-changed")),
            (std::map<std::string, Ids>{{"main", {1}}}));
  // No listener of this event has any scope, so an unknown window leaves nobody to reach.
  EXPECT_TRUE(r.targets(Reach::WindowAndAny, "window-9", "tabs-changed").empty());
}

TEST_F(ListenerRegistryTest, WindowOnlyReachesNoAnyScopeListener) {
  EXPECT_EQ(as_map(r.targets(Reach::WindowOnly, "main", "bookmarks-changed")),
            (std::map<std::string, Ids>{{"main", {3}}}));
}

TEST_F(ListenerRegistryTest, WindowListensFollowsAddAndRemove) {
  EXPECT_TRUE(r.window_listens("main", "tabs-changed"));
  EXPECT_TRUE(r.window_listens("window-2", "bookmarks-changed"));  // any scope counts too
  EXPECT_FALSE(r.window_listens("window-2", "settings-changed"));
  EXPECT_TRUE(r.remove("main", 1));
  // A second removal finds nothing and says so.
  EXPECT_FALSE(r.remove("main", 1));
  EXPECT_FALSE(r.window_listens("main", "tabs-changed"));
  r.remove_view("window-2");
  EXPECT_FALSE(r.window_listens("window-2", "bookmarks-changed"));
  EXPECT_EQ(as_map(r.targets(Reach::Everyone, "", "bookmarks-changed")),
            (std::map<std::string, Ids>{{"main", {2, 3}}}));
}

// The new listener takes over the id, so the event it was first added for is no longer heard.
TEST_F(ListenerRegistryTest, ListenerWithTheSameIdIsReplaced) {
  r.add("main", "main", 1, "settings-changed", ListenScope::Any);
  EXPECT_FALSE(r.window_listens("main", "tabs-changed"));
  EXPECT_TRUE(r.window_listens("main", "settings-changed"));
}

// The words are matched by exact case, and an empty one is refused.
TEST(ListenScopeTest, OnlyTheTwoWords) {
  EXPECT_EQ(parse_listen_scope("window"), ListenScope::Window);
  EXPECT_EQ(parse_listen_scope("any"), ListenScope::Any);
  EXPECT_FALSE(parse_listen_scope("Window"));
  EXPECT_FALSE(parse_listen_scope(""));
}

}  // namespace
}  // namespace tov::platform
