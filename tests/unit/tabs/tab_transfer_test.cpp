// Moving tabs between windows: the drag protocol, carrying a tab into another or a new window,
// and a failed carry that puts the tab back.

#include "browser/tabs/tab_transfer.h"

#include "browser/common/page_scripts.h"
#include "browser/tabs/tab_edit.h"
#include "tab_fixture.h"

namespace tov::browser::testing {
namespace {

class TabTransferTest : public TabTest {
 protected:
  std::string open_window(WindowKind kind = WindowKind::Normal) {
    auto label = open_browser_window(app, default_window_request(kind), {});
    EXPECT_TRUE(label.ok()) << label.message();
    return label.ok() ? *label : std::string();
  }
  Tab only_tab(const std::string& window) {
    auto strip = tabs(window);
    EXPECT_EQ(strip.size(), 1u);
    return strip.empty() ? Tab{} : strip[0];
  }
};

TEST_F(TabTransferTest, DragProtocolAnswersEveryWindowAndFollowsPrivacy) {
  const std::string main_tab = open_tab("https://a.example/");
  const std::string other = open_window();
  const std::string other_tab = open_tab("https://b.example/", other);
  const std::string hidden = open_window(WindowKind::Incognito);
  const std::string private_tab = open_tab("https://c.example/", hidden);

  // Only a tab of the window itself can leave it.
  EXPECT_EQ(*call("begin_tab_drag", {{"tabId", other_tab}}, "main"), Json(nullptr));
  EXPECT_EQ(*call("pending_tab_drag", Json::object(), other), Json(nullptr));

  ASSERT_TRUE(call("begin_tab_drag", {{"tabId", main_tab}}, "main").ok());
  const Json expected{{"tabId", main_tab},
                      {"sourceWindow", "main"},
                      {"title", "https://a.example/"},
                      {"acceptable", true}};
  EXPECT_EQ(call("pending_tab_drag", Json::object(), other)->dump(), expected.dump());
  EXPECT_EQ(call("pending_tab_drag", Json::object(), "main")->dump(), expected.dump());
  EXPECT_EQ((*call("pending_tab_drag", Json::object(), hidden))["acceptable"], false);
  // A drop in the source itself carries nothing.
  EXPECT_EQ(*call("drop_tab_into_window", {{"index", 0}}, "main"), Json(false));
  ASSERT_TRUE(call("end_tab_drag", Json::object(), "main").ok());
  EXPECT_EQ(*call("pending_tab_drag", Json::object(), other), Json(nullptr));
  // Once the drag is long over, a drop carries nothing.
  EXPECT_FALSE(drag_for_drop(state(), other, DragClock::now() + kLateDropGrace * 2));

  // Out of a private window into an ordinary one: refused, nothing moves.
  ASSERT_TRUE(call("begin_tab_drag", {{"tabId", private_tab}}, hidden).ok());
  EXPECT_EQ(call("drop_tab_into_window", {{"index", 0}}, other).message(),
            "a tab cannot move from `" + hidden + "` into `" + other +
                "`: a different profile, or one of them is private");
  EXPECT_EQ(tab_ids(hidden), std::vector<std::string>{private_tab});
  // Two private windows of one session may exchange tabs.
  const std::string second_private = open_window(WindowKind::Incognito);
  EXPECT_EQ((*call("pending_tab_drag", Json::object(), second_private))["acceptable"], true);
  EXPECT_EQ(*call("drop_tab_into_window", {{"index", 0}}, second_private), Json(true));
  EXPECT_EQ(tab_ids(hidden).size(), 1u);  // refilled
  EXPECT_NE(tab_ids(hidden)[0], private_tab);
}

// The toolkit ends the drag in its source as the drop happens: the source's end of the drag may
// reach the browser before the target's drop does.
TEST_F(TabTransferTest, ADropJustAfterItsDragEndedStillFindsTheTabOnce) {
  const auto t0 = DragClock::now();
  const std::string first = open_tab("https://a.example/");
  const std::string other = open_window();
  const std::string second = open_tab("https://b.example/", other);
  const std::string third = open_window();

  // Nothing was ever dragged: no drop finds a tab.
  EXPECT_FALSE(drag_for_drop(state(), third, t0));
  EXPECT_EQ(*call("drop_tab_into_window", {{"index", 0}}, third), Json(false));

  begin_tab_drag(state(), "main", first);
  end_tab_drag(state(), "main", t0);
  // The ended drag is no longer pending for a window the pointer enters.
  EXPECT_FALSE(find_pending_drag(state(), third));
  // Past the grace it serves nothing, and a clock that went back is no reason either.
  EXPECT_FALSE(drag_for_drop(state(), third, t0 + kLateDropGrace + std::chrono::milliseconds(1)));
  EXPECT_FALSE(drag_for_drop(state(), third, t0 - std::chrono::milliseconds(1)));
  // Within it, one drop finds the tab, and only one.
  auto late = drag_for_drop(state(), third, t0 + kLateDropGrace);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->tab_id, first);
  EXPECT_EQ(late->source_window, "main");
  EXPECT_TRUE(late->acceptable);
  EXPECT_FALSE(drag_for_drop(state(), third, t0 + kLateDropGrace));

  // Of two ended drags the later one counts; a drag under way comes before both.
  begin_tab_drag(state(), "main", first);
  end_tab_drag(state(), "main", t0);
  begin_tab_drag(state(), other, second);
  end_tab_drag(state(), other, t0 + std::chrono::milliseconds(5));
  EXPECT_EQ(drag_for_drop(state(), third, t0 + std::chrono::milliseconds(10))->tab_id, second);
  begin_tab_drag(state(), other, second);
  EXPECT_EQ(drag_for_drop(state(), third, t0 + std::chrono::milliseconds(10))->tab_id, second);
  EXPECT_TRUE(find_pending_drag(state(), third));  // the drop leaves a drag under way in place
  end_tab_drag(state(), other, t0 - kLateDropGrace);
  EXPECT_EQ(drag_for_drop(state(), third, t0 + std::chrono::milliseconds(10))->tab_id, first);
  // An end in a window that drags nothing keeps nothing (the target's own end after its drop).
  end_tab_drag(state(), third, t0);
  EXPECT_FALSE(drag_for_drop(state(), third, t0 + std::chrono::milliseconds(10)));

  // The command road: the source ends first, the drop right after carries the tab.
  ASSERT_TRUE(call("begin_tab_drag", {{"tabId", second}}, other).ok());
  ASSERT_TRUE(call("end_tab_drag", Json::object(), other).ok());
  EXPECT_EQ(*call("drop_tab_into_window", {{"index", 0}}, third), Json(true));
  EXPECT_EQ(tabs(third).front().url, "https://b.example/");
  EXPECT_EQ(only_tab(other).url, "tovrelin//newtab");
  // A second drop finds nothing to carry.
  EXPECT_EQ(*call("drop_tab_into_window", {{"index", 0}}, third), Json(false));
}

TEST_F(TabTransferTest, CarriedTabKeepsTitlePinnedAndMutedAndTheSourceRefills) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  ASSERT_TRUE(activate_tab_in_window(app, ids[1]).ok());
  state().windows.with([&](auto& w) {
    Tab* t = find_tab(window_record(w, "main").tabs, ids[1]);
    t->title = "Page B";
    t->muted = true;
  });
  const std::string target = open_window();
  open_tabs({"https://p.example/", "https://q.example/", "https://x.example/", "https://y.example/",
             "https://z.example/"},
            target);
  for (const auto& t : tabs(target)) {
    if (t.url == "https://p.example/" || t.url == "https://q.example/") set_pinned_directly(t.id);
  }
  settle();

  ASSERT_EQ(*call("move_tab_to_window", {{"tabId", ids[1]}, {"window", target}, {"index", 0}}),
            Json(nullptr));
  // The active tab left: the right-most one of the source is active now.
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{ids[0], ids[2]}));
  EXPECT_EQ(active_tab(), ids[2]);
  EXPECT_EQ(views->find(ids[1]), nullptr);

  // Behind the two pinned tabs, with a new id and web view, active, muted again.
  auto strip = tabs(target);
  ASSERT_EQ(strip.size(), 6u);
  const Tab& arrived = strip[2];
  EXPECT_NE(arrived.id, ids[1]);
  EXPECT_EQ(arrived.url, "https://b.example/");
  EXPECT_EQ(arrived.title, "Page B");
  EXPECT_TRUE(arrived.muted);
  EXPECT_TRUE(arrived.active);
  EXPECT_NE(views->find(arrived.label), nullptr);
  EXPECT_TRUE(views->find(arrived.label)->muted);
  EXPECT_EQ(views->calls.back(), "focus_window " + target);

  // Far past the end: last.
  ASSERT_TRUE(transfer_tab(app, ids[0], target, 99).ok());
  EXPECT_EQ(tabs(target).back().url, "https://a.example/");
  // An inactive tab leaves its source's active tab alone.
  EXPECT_EQ(active_tab(), ids[2]);

  // The only tab of a window leaves a new-tab page behind.
  ASSERT_TRUE(transfer_tab(app, ids[2], target, 0).ok());
  const Tab refill = only_tab("main");
  EXPECT_EQ(refill.url, "tovrelin//newtab");
  EXPECT_TRUE(refill.active);
}

TEST_F(TabTransferTest, RefusalsChangeNothing) {
  const std::string tab = open_tab("https://a.example/");
  const std::string hidden = open_window(WindowKind::Incognito);
  EXPECT_EQ(transfer_tab(app, "tab-99", hidden, 0).message(), "unknown tab id: tab-99");
  EXPECT_EQ(transfer_tab(app, tab, "window-77", 0).message(), "no window labelled `window-77`");
  EXPECT_EQ(transfer_tab(app, tab, hidden, 0).message(),
            "`" + hidden +
                "` cannot receive a tab from `main`: a different profile, or one of "
                "them is private");
  EXPECT_EQ(tab_ids(), std::vector<std::string>{tab});
  EXPECT_NE(views->find(tab), nullptr);
}

TEST_F(TabTransferTest, MovingToItsOwnWindowReorders) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/"});
  EXPECT_EQ(*call("move_tab_to_window", {{"tabId", ids[0]}, {"window", "main"}, {"index", 2}}),
            Json(nullptr));
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{ids[1], ids[0]}));
}

TEST_F(TabTransferTest, FailedCarryPutsTheTabBackAsItWas) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/", "https://c.example/"});
  state().windows.with([&](auto& w) {
    Tab* t = find_tab(window_record(w, "main").tabs, ids[1]);
    t->title = "Page B";
    t->pinned = true;
    t->group_id = "g";
  });
  find_window_tabs(state(), "main");  // b, a, c
  ASSERT_TRUE(activate_tab_in_window(app, ids[2]).ok());
  const std::string target = open_window();
  views->refusing_windows.insert(target);

  EXPECT_EQ(transfer_tab(app, ids[1], target, 0).message(), "window refuses views");
  auto strip = tabs();
  ASSERT_EQ(strip.size(), 3u);
  EXPECT_EQ(strip[0].url, "https://b.example/");
  EXPECT_EQ(strip[0].title, "Page B");
  EXPECT_TRUE(strip[0].pinned);
  EXPECT_EQ(strip[0].group_id, "g");
  EXPECT_EQ(strip[1].id, ids[0]);
  EXPECT_EQ(strip[2].id, ids[2]);
  EXPECT_EQ(active_tab(), ids[2]);  // the active tab stays the one it was
  EXPECT_TRUE(tabs(target).empty());

  // The only tab of its window: the tab comes back instead of the new-tab page.
  const std::string lone_window = open_window();
  const std::string lone = open_tab("https://lone.example/", lone_window);
  EXPECT_FALSE(transfer_tab(app, lone, target, 0).ok());
  const Tab back = only_tab(lone_window);
  EXPECT_EQ(back.url, "https://lone.example/");
  EXPECT_TRUE(back.active);
}

TEST_F(TabTransferTest, NewWindowOfItsOwnInTheSameMode) {
  auto ids = open_tabs({"https://a.example/", "https://b.example/"});
  state().windows.with([&](auto& w) {
    Tab* t = find_tab(window_record(w, "main").tabs, ids[0]);
    t->title = "Page A";
    t->pinned = true;
    t->muted = true;
    t->group_id = "g";
  });
  auto label = call("move_tab_to_new_window", {{"tabId", ids[0]}});
  ASSERT_TRUE(label.ok()) << label.message();
  const std::string window = *label;
  EXPECT_EQ(tab_ids(), std::vector<std::string>{ids[1]});
  StartTab expected;
  expected.url = "https://a.example/";
  expected.title = "Page A";
  expected.active = true;
  expected.pinned = true;
  expected.muted = true;
  EXPECT_EQ(take_window_start_tabs(state(), window), std::vector<StartTab>{expected});
  EXPECT_EQ(state().window_manager.lock()->find_entry(window)->kind, WindowKind::Normal);

  const std::string hidden = open_window(WindowKind::Incognito);
  const std::string private_tab = open_tab("https://p.example/", hidden);
  auto private_label = move_tab_into_new_window(app, private_tab);
  ASSERT_TRUE(private_label.ok());
  EXPECT_EQ(state().window_manager.lock()->find_entry(*private_label)->kind, WindowKind::Incognito);
  EXPECT_EQ(only_tab(hidden).url, "tovrelin//newtab");

  // A window that cannot open: the tab stays where it was.
  views->open_error = "no display";
  EXPECT_EQ(move_tab_into_new_window(app, ids[1]).message(), "no display");
  EXPECT_EQ(only_tab("main").url, "https://b.example/");
  EXPECT_EQ(move_tab_into_new_window(app, "tab-99").message(), "unknown tab id: tab-99");
}

}  // namespace
}  // namespace tov::browser::testing
