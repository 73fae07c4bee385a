// A page's window.close(): what a page opened closes, and the page that opened it comes back;
// what the user opened stays.

#include "browser/navigation/script_close.h"

#include "browser/navigation/popups.h"
#include "unit/tabs/tab_fixture.h"

namespace tov::browser::testing {
namespace {

class ScriptCloseTest : public TabTest {
 protected:
  void opened_by(const std::string& tab_id, const std::string& opener) {
    state().windows.with([&](std::vector<BrowserWindow>& windows) {
      for (auto& window : windows) {
        if (Tab* tab = find_tab(window.tabs, tab_id)) tab->opened_by = opener;
      }
    });
  }
};

TEST_F(ScriptCloseTest, ATabTheUserOpenedStays) {
  const std::string tab = open_tab("https://a.example/");
  views->take_calls();
  EXPECT_EQ(on_page_close_request(app, "main", tab), ScriptClose::Ignored);
  EXPECT_EQ(tab_ids(), std::vector<std::string>{tab});
  EXPECT_EQ(views->take_calls(), std::vector<std::string>{});
  // Nor does a label the window does not hold close anything.
  EXPECT_EQ(on_page_close_request(app, "main", "tab-99"), ScriptClose::Ignored);
  EXPECT_EQ(on_page_close_request(app, "window-9", tab), ScriptClose::Ignored);
}

TEST_F(ScriptCloseTest, ATabAPageOpenedClosesAndItsOpenerComesBack) {
  const std::string opener = open_tab("https://a.example/");
  const std::string other = open_tab("https://c.example/");
  const std::string popup = open_tab("https://b.example/");
  opened_by(popup, opener);
  ASSERT_EQ(active_tab(), popup);
  views->focused_windows.insert("main");
  views->take_calls();

  EXPECT_EQ(on_page_close_request(app, "main", popup), ScriptClose::TabClosed);
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{opener, other}));
  // The tab the strip would show next is not the one the user came from.
  EXPECT_EQ(active_tab(), opener);
  const auto calls = views->take_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "close_view " + popup), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "present_window main"), calls.end());
}

TEST_F(ScriptCloseTest, APopupWindowClosesWhole) {
  const std::string opener = open_tab("https://a.example/");
  open_tab("https://c.example/");
  on_new_window(app, "main", opener, "https://pay.example/", PopupSize{420, 320}, Gesture::User);
  const std::string window = state().window_manager.with(
      [](WindowManager& manager) { return manager.entries.back().label; });
  ASSERT_NE(window, "main");
  const std::string in_popup = open_tab("https://pay.example/", window);
  views->focused_windows.insert(window);
  views->take_calls();

  EXPECT_EQ(on_page_close_request(app, window, in_popup), ScriptClose::WindowClosed);
  EXPECT_EQ(active_tab(), opener);
  const auto calls = views->take_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "close_window " + window);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "present_window main"), calls.end());
}

// What a page opened and closes while the user looks elsewhere (a tab in the background, a
// popup while the user reads another tab or works in another program) moves nothing: the
// user's tab stays in front and no window is raised or focused.
TEST_F(ScriptCloseTest, WhatClosesOutOfSightMovesNothing) {
  const std::string opener = open_tab("https://a.example/");
  const std::string background = open_tab("https://b.example/");
  opened_by(background, opener);
  const std::string reading = open_tab("https://c.example/");
  ASSERT_EQ(active_tab(), reading);
  views->focused_windows.insert("main");
  views->take_calls();

  // A background tab, in the window the user is in.
  EXPECT_EQ(on_page_close_request(app, "main", background), ScriptClose::TabClosed);
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{opener, reading}));
  EXPECT_EQ(active_tab(), reading);
  auto calls = views->take_calls();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "present_window main"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "focus_window main"), calls.end());

  // The tab in front of a window the user is not in (typing in another program).
  const std::string in_front = open_tab("https://d.example/");
  opened_by(in_front, opener);
  ASSERT_EQ(active_tab(), in_front);
  views->focused_windows.clear();
  views->take_calls();
  EXPECT_EQ(on_page_close_request(app, "main", in_front), ScriptClose::TabClosed);
  EXPECT_EQ(active_tab(), reading);
  calls = views->take_calls();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "present_window main"), calls.end());

  // A popup window while the user reads another tab of the opener's window.
  on_new_window(app, "main", opener, "https://pay.example/", PopupSize{420, 320}, Gesture::User);
  const std::string window = state().window_manager.with(
      [](WindowManager& manager) { return manager.entries.back().label; });
  ASSERT_NE(window, "main");
  const std::string in_popup = open_tab("https://pay.example/", window);
  views->focused_windows = {"main"};
  views->take_calls();
  EXPECT_EQ(on_page_close_request(app, window, in_popup), ScriptClose::WindowClosed);
  EXPECT_EQ(active_tab(), reading);
  calls = views->take_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "close_window " + window);
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "present_window main"), calls.end());
}

// A tab a page opened is the user's once the user has used it: the page's script no longer
// closes it, though the engine lets it ask again whenever the tab's view is built anew (after a
// page of the browser's, or woken by the memory saver) and so is on its first page.
TEST_F(ScriptCloseTest, ATabTheUserUsedIsNoLongerThePages) {
  struct Use {
    const char* what;
    const char* command;
    Json args;
  };
  const std::vector<Use> uses = {
      // A bookmark, a suggestion or a link of the browser's own pages asks the same.
      {"typed an address", "navigate_tab", {{"url", "https://typed.example/"}}},
      {"went to a page of the browser's", "navigate_tab", {{"url", "tovrelin//history"}}},
      {"went back", "go_back", Json::object()},
      {"went forward", "go_forward", Json::object()},
      {"went home", "go_home", Json::object()},
  };
  const std::string opener = open_tab("https://a.example/");
  for (const Use& use : uses) {
    SCOPED_TRACE(use.what);
    auto opened = call("create_tab", {{"url", "https://b.example/"}, {"openedBy", opener}});
    ASSERT_TRUE(opened) << opened.message();
    const std::string tab_id = (*opened)["id"];
    Json args = use.args;
    args["tabId"] = tab_id;
    auto done = call(use.command, args);
    ASSERT_TRUE(done) << done.message();
    EXPECT_EQ(on_page_close_request(app, "main", tab_id), ScriptClose::Ignored);
    const auto ids = tab_ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), tab_id), ids.end());
  }

  // What the page does in its tab, or a reload, leaves it the page's.
  auto opened = call("create_tab", {{"url", "https://b.example/"}, {"openedBy", opener}});
  ASSERT_TRUE(opened) << opened.message();
  const std::string tab_id = (*opened)["id"];
  ASSERT_TRUE(call("reload_tab", {{"tabId", tab_id}}));
  ASSERT_TRUE(call("stop_tab", {{"tabId", tab_id}}));
  EXPECT_EQ(on_page_close_request(app, "main", tab_id), ScriptClose::TabClosed);

  // Nor does a popup window's page close it once the user went back in it.
  on_new_window(app, "main", opener, "https://pay.example/", PopupSize{420, 320}, Gesture::User);
  const std::string window = state().window_manager.with(
      [](WindowManager& manager) { return manager.entries.back().label; });
  ASSERT_NE(window, "main");
  const std::string in_popup = open_tab("https://pay.example/", window);
  ASSERT_TRUE(call("go_back", {{"tabId", in_popup}}, window));
  EXPECT_EQ(on_page_close_request(app, window, in_popup), ScriptClose::Ignored);
  EXPECT_EQ(tab_ids(window), std::vector<std::string>{in_popup});
}

}  // namespace
}  // namespace tov::browser::testing
