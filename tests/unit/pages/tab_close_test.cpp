// Closing tabs alone, all but one and to the right; the closed-tab list and reopening from it.

#include "browser/tabs/tab_close.h"

#include "core/command.h"
#include "page_fixture.h"

namespace tov::browser::testing {
namespace {

class TabCloseTest : public PageTest {
 protected:
  std::vector<std::string> open_tabs(std::initializer_list<const char*> urls) {
    std::vector<std::string> ids;
    for (const char* url : urls) ids.push_back(open_tab(url));
    return ids;
  }
  // The ASSERT here returns from this helper alone, so a failed activation marks the test failed
  // but the caller runs on.
  void activate(const std::string& id) { ASSERT_TRUE(activate_tab_in_window(app, id).ok()); }
  // Sets the flag straight in the window's record and moves nothing in the strip, so a test that
  // needs pinned tabs first must pin from index 0. The id has to be a tab of "main", since the
  // result of the lookup is dereferenced unchecked.
  void pin(const std::string& id) {
    state().windows.with(
        [&](auto& w) { find_tab(window_record(w, "main").tabs, id)->pinned = true; });
  }
};

// The strip doesn't end up empty: a new tab page with an id of its own takes the place of the last
// tab and is active, while the closed page still goes on the closed list.
TEST_F(TabCloseTest, ClosingTheOnlyTabLeavesANewTabPage) {
  const std::string only = open_tab("https://a.example/");
  ASSERT_TRUE(close_tab_core(app, only).ok());
  auto left = tabs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].id, only);
  EXPECT_EQ(left[0].url, "tovrelin//newtab");
  EXPECT_TRUE(left[0].active);
  EXPECT_EQ(views->find(only), nullptr);  // its web view is closed
  ASSERT_EQ(store->closed_tabs().size(), 1u);
  EXPECT_EQ(store->closed_tabs()[0].url, "https://a.example/");
}

struct ActivationCase {
  const char* name;
  int tabs;
  int active;
  int closed;
  // Counted before the close so that it can index the ids collected at opening, which don't shift
  // when a tab goes.
  int expected_active;  // index in the strip before the close
};

class CloseActivation : public TabCloseTest,
                        public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(CloseActivation, TheRightMostTabTakesOverFromAClosedActiveOne) {
  const auto& c = GetParam();
  std::vector<std::string> ids;
  for (int i = 0; i < c.tabs; ++i)
    ids.push_back(open_tab("https://t.example/" + std::to_string(i)));
  activate(ids[c.active]);
  // Drops the events that opening and activating left behind, so the count below is of the close
  // alone.
  app.take_events();
  ASSERT_TRUE(close_tab_core(app, ids[c.closed]).ok());
  EXPECT_EQ(active_tab(), ids[c.expected_active]);
  EXPECT_EQ(events_named("tabs-changed"), 1);
}

// With four tabs and the first active, closing it hands over to index 3, not to its neighbour 1.
// Closing the active last of three leaves 0 and 1, so 1 takes over. Closing 3 while 1 is active
// changes nothing about which tab is active.
INSTANTIATE_TEST_SUITE_P(Cases, CloseActivation,
                         ::testing::Values(ActivationCase{"FirstOfFourActive", 4, 0, 0, 3},
                                           ActivationCase{"LastOfThreeActive", 3, 2, 2, 1},
                                           ActivationCase{"InactiveClosedKeepsTheActive", 4, 1, 3,
                                                          1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One tab stays open, so the private window outlives the close. The file must not exist at all:
// even an empty list written there would fail the test.
TEST_F(TabCloseTest, APrivateWindowsTabsAreNotRemembered) {
  const std::string window = open_private_window();
  open_tab("https://one.example/", window);
  const std::string secret = open_tab("https://two.example/", window);
  ASSERT_TRUE(close_tab_core(app, secret).ok());
  EXPECT_TRUE(store->closed_tabs().empty());
  EXPECT_FALSE(fs::exists(profile_dir() / "closed.json"));
}

// The list runs from oldest to newest. Closes 0 to 25 make 26 records, one over the limit, so
// number 0 falls off the front and 1 becomes the oldest.
TEST_F(TabCloseTest, TheNewestTwentyFiveClosesAreKept) {
  open_tab("https://keep.example/");
  for (int i = 0; i < 26; ++i) {
    ASSERT_TRUE(close_tab_core(app, open_tab("https://c.example/" + std::to_string(i))).ok());
  }
  auto closed = store->closed_tabs();
  ASSERT_EQ(closed.size(), 25u);
  EXPECT_EQ(closed.front().url, "https://c.example/1");
  EXPECT_EQ(closed.back().url, "https://c.example/25");
  // The kept tab holds index 0, so each page opened after it is closed from index 1.
  EXPECT_EQ(closed.back().index, 1u);
  EXPECT_NE(read_file(profile_dir() / "closed.json").find("https://c.example/25"),
            std::string::npos);
}

TEST_F(TabCloseTest, ReopenIsNewestFirstAtTheOldPlace) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  ASSERT_TRUE(close_tab_core(app, ids[0]).ok());  // index 0
  // The strip is b, c by now, so c is recorded at index 1 although it was opened third. A record
  // holds the place at the time of its own close, which is why undoing in reverse order rebuilds
  // a, b, c.
  ASSERT_TRUE(close_tab_core(app, ids[2]).ok());  // index 1

  auto reopened = reopen_tab(app, "main");
  ASSERT_TRUE(reopened.ok()) << reopened.message();
  ASSERT_TRUE(reopened->has_value());
  EXPECT_EQ((*reopened)->url, "https://c.example/");
  EXPECT_EQ(tab_ids()[1], (*reopened)->id);
  EXPECT_EQ(active_tab(), (*reopened)->id);

  // Each reopen uses up its record, so the second call reaches the older close and the list ends
  // empty.
  reopened = reopen_tab(app, "main");
  EXPECT_EQ((*reopened)->url, "https://a.example/");
  EXPECT_EQ(tab_ids()[0], (*reopened)->id);
  EXPECT_TRUE(store->closed_tabs().empty());
}

TEST_F(TabCloseTest, ReopenPlacesPastTheEndAtTheEndAndPinnedAmongThePinned) {
  open_tabs({"https://a.example/", "https://b.example/"});
  // Index 7 is far beyond a strip of two tabs, so the tab is appended instead of being refused.
  store->record_closed_tab({"https://far.example/", "Far", 7, 1, std::nullopt, false});
  auto far = reopen_tab(app, "main");
  EXPECT_EQ(tab_ids().back(), (*far)->id);

  pin(tab_ids()[0]);
  // The record asks for index 2, but only one tab is pinned, so the reopened tab is held back to
  // index 1 to keep the pinned tabs together at the front.
  store->record_closed_tab({"https://pin.example/", "Pin", 2, 2, "data:icon", true});
  auto pinned = reopen_tab(app, "main");
  EXPECT_TRUE((*pinned)->pinned);
  EXPECT_EQ((*pinned)->favicon, "data:icon");
  auto strip = tabs();
  EXPECT_EQ(strip[1].id, (*pinned)->id);  // after the one pinned tab, before the others
  EXPECT_TRUE(strip[1].pinned);
  EXPECT_FALSE(strip[2].pinned);
}

// A failed reopen must not cost the user the record: it stays both in memory and in closed.json,
// the active tab is unchanged, and the same call succeeds once views can be built again.
TEST_F(TabCloseTest, AReopenThatCannotMakeItsTabKeepsTheRecord) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/"});
  ASSERT_TRUE(close_tab_core(app, ids[1]).ok());
  views->build_error = "web view could not be built";
  auto failed = reopen_tab(app, "main");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "web view could not be built");
  ASSERT_EQ(store->closed_tabs().size(), 1u);
  EXPECT_EQ(store->closed_tabs()[0].url, "https://b.example/");
  EXPECT_NE(read_file(profile_dir() / "closed.json").find("https://b.example/"), std::string::npos);
  EXPECT_EQ(active_tab(), ids[0]);

  views->build_error.clear();
  auto reopened = reopen_tab(app, "main");
  ASSERT_TRUE(reopened.ok()) << reopened.message();
  EXPECT_EQ((*reopened)->url, "https://b.example/");
  EXPECT_TRUE(store->closed_tabs().empty());
}

// Having nothing to reopen is a success that holds no tab, so callers check ok() first and then
// has_value(). The file is written even so.
TEST_F(TabCloseTest, ReopeningFromAnEmptyListWritesTheEmptyList) {
  auto nothing = reopen_tab(app, "main");
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing->has_value());
  EXPECT_EQ(read_file(profile_dir() / "closed.json"), R"({"items":[]})");
}

// Being pinned doesn't spare a tab here, and both closed tabs are recorded for reopening.
TEST_F(TabCloseTest, CloseOthersClosesPinnedTabsTooAndKeepsTheOneActive) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  pin(ids[0]);
  ASSERT_TRUE(close_other_tabs_core(app, ids[1]).ok());
  EXPECT_EQ(tab_ids(), std::vector<std::string>{ids[1]});
  EXPECT_EQ(active_tab(), ids[1]);
  EXPECT_EQ(store->closed_tabs().size(), 2u);
}

TEST_F(TabCloseTest, CloseToTheRight) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  app.take_events();
  // A call that closes nothing succeeds and stays silent, with no event to make listeners redraw.
  ASSERT_TRUE(close_tabs_to_right_core(app, ids[2]).ok());  // the right-most: nothing
  EXPECT_EQ(events_named("tabs-changed"), 0);
  ASSERT_TRUE(close_tabs_to_right_core(app, ids[0]).ok());
  EXPECT_EQ(tab_ids(), std::vector<std::string>{ids[0]});
  EXPECT_EQ(active_tab(), ids[0]);
}

TEST_F(TabCloseTest, UnknownTabs) {
  EXPECT_EQ(close_tab_core(app, "tab-404").message(), "unknown tab id: tab-404");
  EXPECT_EQ(close_other_tabs_core(app, "tab-404").message(), "unknown tab id: tab-404");
}

TEST_F(TabCloseTest, CommandsAnswerNullAndTheClosedListInFileForm) {
  CommandTable table;
  register_tab_close_commands(table);
  const std::string id = open_tab("https://a.example/");
  open_tab("https://b.example/");
  auto run = [&](std::string name, Json args) {
    Call call{app, std::move(name), std::move(args), false, {"main", "main"}};
    // Calls the handler directly, so the error for a missing key at the end comes from the handler
    // itself.
    return table.find(call.name)->handler(call);
  };
  auto closed = run("close_tab", {{"tabId", id}});
  ASSERT_TRUE(closed.ok()) << closed.message();
  EXPECT_EQ(*closed, Json(nullptr));
  auto list = run("get_closed_tabs", Json::object());
  ASSERT_EQ(list->size(), 1u);
  // The 42 characters compared end inside the title, which pins the key order, url before title,
  // and leaves the later fields out of the comparison.
  EXPECT_EQ((*list)[0].dump().substr(0, 42), R"({"url":"https://a.example/","title":"https)");
  auto reopened = run("reopen_tab", Json::object());
  EXPECT_EQ((*reopened)["url"], "https://a.example/");
  EXPECT_EQ(table.find("get_closed_tabs")->mode, RunMode::AtOnce);
  EXPECT_EQ(table.find("reopen_tab")->mode, RunMode::Task);
  EXPECT_EQ(run("close_tab", Json::object()).message(),
            "invalid args `tabId` for command `close_tab`: command close_tab missing required key "
            "tabId");
}

}  // namespace
}  // namespace tov::browser::testing
