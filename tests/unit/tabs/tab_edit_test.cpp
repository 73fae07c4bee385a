// Pinning, muting, grouping, duplicating and ordering tabs in their window's strip.

#include "browser/tabs/tab_edit.h"

#include <algorithm>

#include "browser/common/page_scripts.h"
#include "tab_fixture.h"

namespace tov::browser::testing {
namespace {

class TabEditTest : public TabTest {};

Tab strip_tab(std::string id, bool pinned) {
  Tab tab;
  tab.id = std::move(id);
  tab.label = tab.id;
  tab.pinned = pinned;
  return tab;
}

std::string order_of(const std::vector<Tab>& tabs) {
  std::string order;
  for (const auto& tab : tabs) order += (order.empty() ? "" : " ") + tab.id;
  return order;
}

struct ReorderCase {
  const char* tab;
  std::uint64_t index;
  const char* expected;
};

class ReorderTest : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(ReorderTest, KeepsTheTabInsideItsBlock) {
  // p1 and p2 are pinned.
  std::vector<Tab> tabs{strip_tab("p1", true), strip_tab("p2", true), strip_tab("a", false),
                        strip_tab("b", false), strip_tab("c", false)};
  ASSERT_TRUE(reorder_tab_in_strip(tabs, GetParam().tab, GetParam().index));
  EXPECT_EQ(order_of(tabs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Strip, ReorderTest,
    ::testing::Values(ReorderCase{"a", 0, "p1 p2 a b c"},   // into the pinned block: its front
                      ReorderCase{"c", 2, "p1 p2 c a b"},   // to the front of the unpinned
                      ReorderCase{"p1", 4, "p2 p1 a b c"},  // last among the pinned
                      ReorderCase{"a", 99, "p1 p2 b c a"},  // past the end: the end
                      ReorderCase{"a", 4, "p1 p2 b a c"},   // right: counted before the move
                      ReorderCase{"a", 3, "p1 p2 a b c"},   // its own right edge: no move
                      ReorderCase{"b", 2, "p1 p2 b a c"},   // left
                      ReorderCase{"p2", 0, "p2 p1 a b c"},  // within the pinned
                      ReorderCase{"c", 5, "p1 p2 a b c"}),
    [](const ::testing::TestParamInfo<ReorderCase>& info) {
      return std::string(info.param.tab) + "_to_" + std::to_string(info.param.index);
    });

TEST(ReorderStrip, UnknownTabChangesNothing) {
  std::vector<Tab> tabs{strip_tab("a", false), strip_tab("b", false)};
  EXPECT_FALSE(reorder_tab_in_strip(tabs, "x", 0));
  EXPECT_EQ(order_of(tabs), "a b");
  std::vector<Tab> pinned_only{strip_tab("p1", true), strip_tab("p2", true)};
  ASSERT_TRUE(reorder_tab_in_strip(pinned_only, "p1", 99));
  EXPECT_EQ(order_of(pinned_only), "p2 p1");
}

TEST_F(TabEditTest, PinningMovesTheTabToTheEdgeOfThePinnedBlock) {
  auto ids = open_tabs(
      {"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/"});
  set_pinned_directly(ids[0]);
  set_pinned_directly(ids[1]);
  settle();

  ASSERT_TRUE(set_tab_pinned_core(app, ids[3], true).ok());
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{ids[0], ids[1], ids[3], ids[2]}));
  EXPECT_EQ(events_named("tabs-changed"), 1);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(active_tab(), ids[3]);  // unchanged by pinning

  ASSERT_TRUE(set_tab_pinned_core(app, ids[0], false).ok());
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{ids[1], ids[3], ids[0], ids[2]}));

  settle();
  ASSERT_TRUE(set_tab_pinned_core(app, ids[1], true).ok());
  EXPECT_EQ(events_named("tabs-changed"), 0);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(set_tab_pinned_core(app, "tab-99", true).message(), "unknown tab id: tab-99");
}

TEST_F(TabEditTest, MutingMutesTheViewButAnnouncesOnlyAChange) {
  const std::string page = open_tab("https://a.example/");
  const std::string internal = open_tab("tovrelin//history");
  settle();

  auto muted = set_tab_muted_core(app, page, true);
  ASSERT_TRUE(muted.ok());
  EXPECT_TRUE(*muted);
  EXPECT_TRUE(tab(page).muted);
  // The engine mutes the whole view: no page script takes part.
  EXPECT_TRUE(views->find(page)->muted);
  EXPECT_TRUE(views->scripts.empty());
  EXPECT_EQ(events_named("tabs-changed"), 1);
  EXPECT_EQ(saves, 1);

  settle();
  ASSERT_TRUE(set_tab_muted_core(app, page, true).ok());
  EXPECT_TRUE(views->find(page)->muted);
  EXPECT_EQ(events_named("tabs-changed"), 0);
  EXPECT_EQ(saves, 0);

  // A tab without a page keeps the flag for the page it opens later.
  ASSERT_TRUE(set_tab_muted_core(app, internal, true).ok());
  EXPECT_TRUE(tab(internal).muted);

  EXPECT_EQ(*call("set_tab_muted", {{"tabId", page}, {"muted", false}}), Json(false));
  EXPECT_FALSE(tab(page).muted);
  EXPECT_FALSE(views->find(page)->muted);
  EXPECT_EQ(call("set_tab_muted", {{"tabId", "tab-99"}, {"muted", true}}).message(),
            "unknown tab id: tab-99");
  EXPECT_EQ(call("set_tab_muted", {{"tabId", page}}).message(),
            "invalid args `muted` for command `set_tab_muted`: command set_tab_muted missing "
            "required key muted");
}

TEST_F(TabEditTest, GroupDefaultsRemovalAndToggling) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  settle();

  ASSERT_TRUE(call("set_tab_group", {{"tabId", ids[0]}, {"remove", false}}).ok());
  Tab first = tab(ids[0]);
  EXPECT_EQ(first.group_id, "group-" + ids[0]);
  EXPECT_EQ(first.group_name, "Tab group");
  EXPECT_EQ(first.group_color, "blue");
  EXPECT_EQ(events_named("tabs-changed"), 1);
  // The same request again changes nothing; null reads as none.
  ASSERT_TRUE(
      call("set_tab_group",
           {{"tabId", ids[0]}, {"groupId", nullptr}, {"groupName", nullptr}, {"remove", false}})
          .ok());
  EXPECT_EQ(events_named("tabs-changed"), 0);

  // Another tab joins by the id, with a name and colour of its own.
  ASSERT_TRUE(set_tab_group_core(app, ids[1], {first.group_id, "Work", "teal", false}).ok());
  EXPECT_EQ(tab(ids[1]).group_name, "Work");

  // The group is toggled as a whole from the clicked tab's own flag; the ungrouped one stays.
  state().windows.with(
      [&](auto& w) { find_tab(window_record(w, "main").tabs, ids[0])->group_collapsed = true; });
  settle();
  ASSERT_TRUE(toggle_tab_group_core(app, ids[0]).ok());
  EXPECT_FALSE(tab(ids[0]).group_collapsed);
  EXPECT_FALSE(tab(ids[1]).group_collapsed);
  ASSERT_TRUE(toggle_tab_group_core(app, ids[1]).ok());
  EXPECT_TRUE(tab(ids[0]).group_collapsed);
  EXPECT_TRUE(tab(ids[1]).group_collapsed);
  EXPECT_EQ(events_named("tabs-changed"), 2);
  EXPECT_EQ(saves, 2);

  settle();
  ASSERT_TRUE(toggle_tab_group_core(app, ids[2]).ok());
  EXPECT_FALSE(tab(ids[2]).group_collapsed);
  EXPECT_EQ(events_named("tabs-changed"), 0);
  EXPECT_EQ(saves, 0);

  // Removal clears id, name and colour and keeps the collapsed flag.
  ASSERT_TRUE(set_tab_group_core(app, ids[1], {std::nullopt, "x", "red", true}).ok());
  Tab removed = tab(ids[1]);
  EXPECT_EQ(removed.group_id, std::nullopt);
  EXPECT_EQ(removed.group_name, std::nullopt);
  EXPECT_EQ(removed.group_color, std::nullopt);
  EXPECT_TRUE(removed.group_collapsed);
  EXPECT_EQ(call("set_tab_group", {{"tabId", ids[1]}}).message(),
            "invalid args `remove` for command `set_tab_group`: command set_tab_group missing "
            "required key remove");
}

TEST_F(TabEditTest, DuplicateLandsRightBehindItsSource) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  settle();
  auto copy = call("duplicate_tab", {{"tabId", ids[1]}});
  ASSERT_TRUE(copy.ok()) << copy.message();
  const std::string copy_id = (*copy)["id"];
  EXPECT_EQ((*copy)["url"], "https://b.example/");
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{ids[0], ids[1], copy_id, ids[2]}));
  EXPECT_EQ(active_tab(), copy_id);
  EXPECT_NE(views->find(copy_id), nullptr);

  // A pinned, muted, grouped tab: the copy is pinned and muted, right behind it, no group.
  set_pinned_directly(ids[2]);
  find_window_tabs(state(), "main");
  ASSERT_TRUE(set_tab_group_core(app, ids[2], {}).ok());
  ASSERT_TRUE(set_tab_muted_core(app, ids[2], true).ok());
  settle();
  auto second = duplicate_tab_core(app, ids[2]);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->pinned);  // the answer is the tab as it was created
  const Tab stored = tab(second->id);
  EXPECT_TRUE(stored.pinned);
  EXPECT_TRUE(stored.muted);
  EXPECT_EQ(stored.group_id, std::nullopt);
  EXPECT_EQ(tab_ids()[0], ids[2]);
  EXPECT_EQ(tab_ids()[1], second->id);
  const auto& calls = views->calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "set_view_muted " + second->id + " on"),
            calls.end());
  EXPECT_EQ(duplicate_tab_core(app, "tab-99").message(), "unknown tab id: tab-99");
}

TEST_F(TabEditTest, MoveCommand) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  settle();
  EXPECT_EQ(*call("move_tab", {{"tabId", ids[0]}, {"index", 3}}), Json(nullptr));
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{ids[1], ids[2], ids[0]}));
  EXPECT_EQ(events_named("tabs-changed"), 1);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(call("move_tab", {{"tabId", "tab-99"}, {"index", 0}}).message(),
            "unknown tab id: tab-99");
  EXPECT_FALSE(call("move_tab", {{"tabId", ids[0]}, {"index", -1}}).ok());
}

}  // namespace
}  // namespace tov::browser::testing
