// The navigation commands: web pages reuse the tab's web view, the browser's own pages close
// it, and back and forward walk the page's history or the tab's own list of targets.

#include "browser/navigation/navigation_commands.h"

#include "browser/model/address_resolver.h"
#include "browser/common/page_scripts.h"
#include "page_fixture.h"

namespace tov::browser::testing {
namespace {

class NavigationTest : public PageTest {
 protected:
  std::vector<std::string> page_calls() { return std::exchange(pages->calls, {}); }
  std::size_t entry_index(const std::string& id) { return tab(id).entry_index; }
};

TEST_F(NavigationTest, WebToWebReusesTheViewAndWebToInternalClosesIt) {
  const std::string id = open_tab("https://a.example/");
  app.take_events();
  ASSERT_TRUE(navigate_tab_to(app, id, "b.example").ok());
  EXPECT_EQ(page_calls(), std::vector<std::string>{"load " + id + " https://b.example/"});
  EXPECT_EQ(tab(id).url, "https://b.example/");
  EXPECT_TRUE(tab(id).loading);
  EXPECT_EQ(events_named("tabs-changed"), 1);

  ASSERT_TRUE(navigate_tab_to(app, id, "tovrelin://history").ok());
  EXPECT_EQ(views->find(id), nullptr);
  Tab shown = tab(id);
  EXPECT_EQ(shown.label, id);
  EXPECT_EQ(shown.url, "tovrelin//history");
  EXPECT_FALSE(shown.loading);
  EXPECT_EQ(shown.title, target_title(InternalTarget{InternalRoute::History}).value());

  // Back to the web: a new view that starts on the address, muted again when the tab is.
  state().windows.with([&](auto& w) { find_tab(window_record(w, "main").tabs, id)->muted = true; });
  views->take_calls();
  ASSERT_TRUE(navigate_tab_to(app, id, "https://c.example/").ok());
  ASSERT_NE(views->find(id), nullptr);
  EXPECT_EQ(views->find(id)->spec.url, "https://c.example/");
  EXPECT_TRUE(page_calls().empty());
  EXPECT_TRUE(views->find(id)->muted);
  auto calls = views->take_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "show_view " + id), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "focus_view " + id), calls.end());
}

TEST_F(NavigationTest, BackAndForwardWalkTheTabsOwnListWithoutAView) {
  const std::string id = open_tab("tovrelin://history");
  ASSERT_TRUE(navigate_tab_to(app, id, "tovrelin://bookmarks").ok());
  ASSERT_TRUE(navigate_tab_to(app, id, "tovrelin://downloads").ok());
  ASSERT_EQ(tab(id).entries.size(), 3u);
  ASSERT_TRUE(history_step(app, id, -1).ok());
  EXPECT_EQ(entry_index(id), 1u);
  EXPECT_EQ(tab(id).url, "tovrelin//bookmarks");
  ASSERT_TRUE(history_step(app, id, -1).ok());
  ASSERT_TRUE(history_step(app, id, -1).ok());  // at the start: nothing
  EXPECT_EQ(entry_index(id), 0u);
  EXPECT_EQ(tab(id).url, "tovrelin//history");
  ASSERT_TRUE(history_step(app, id, 1).ok());
  EXPECT_EQ(tab(id).url, "tovrelin//bookmarks");

  // A new address drops what lay ahead; the same address again adds nothing.
  ASSERT_TRUE(navigate_tab_to(app, id, "tovrelin://settings").ok());
  ASSERT_TRUE(navigate_tab_to(app, id, "tovrelin://settings").ok());
  auto entries = tab(id).entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(std::get<InternalTarget>(entries[2]).route, InternalRoute::Settings);
  EXPECT_EQ(entry_index(id), 2u);
}

TEST_F(NavigationTest, BackInAWebPageIsThePagesOwnHistory) {
  const std::string id = open_tab("https://a.example/");
  ASSERT_TRUE(history_step(app, id, -1).ok());
  ASSERT_TRUE(history_step(app, id, 1).ok());
  ASSERT_EQ(views->scripts.size(), 2u);
  EXPECT_EQ(views->scripts[0].second, "history.back()");
  EXPECT_EQ(views->scripts[1].second, "history.forward()");
  EXPECT_EQ(tab(id).entries.size(), 1u);
}

TEST_F(NavigationTest, ReloadRetriesAFailedAddressReloadsAPageAndRedrawsAnInternalOne) {
  const std::string web = open_tab("https://a.example/");
  ASSERT_TRUE(reload_tab(app, web).ok());
  EXPECT_EQ(page_calls(), std::vector<std::string>{"reload " + web});

  ASSERT_TRUE(
      load_target_into_tab(app, web, FailedTarget{"https://down.example/", LoadFailure::Offline})
          .ok());
  EXPECT_EQ(views->find(web), nullptr);
  ASSERT_TRUE(reload_tab(app, web).ok());
  EXPECT_EQ(tab(web).url, "https://down.example/");
  EXPECT_TRUE(std::holds_alternative<WebTarget>(tab(web).target));
  EXPECT_NE(views->find(web), nullptr);

  const std::string internal = open_tab("tovrelin://settings");
  app.take_events();
  ASSERT_TRUE(reload_tab(app, internal).ok());
  EXPECT_EQ(events_named("tabs-changed"), 1);
}

TEST_F(NavigationTest, StopClearsLoadingOnce) {
  const std::string id = open_tab("https://a.example/");
  app.take_events();
  ASSERT_TRUE(stop_tab(app, id).ok());
  EXPECT_FALSE(tab(id).loading);
  EXPECT_EQ(views->scripts.back().second, "window.stop()");
  EXPECT_EQ(events_named("tabs-changed"), 1);
  ASSERT_TRUE(stop_tab(app, id).ok());
  EXPECT_EQ(events_named("tabs-changed"), 0);
}

TEST_F(NavigationTest, HomeIsTheHomepageOrTheNewTabPage) {
  const std::string id = open_tab("https://a.example/");
  ASSERT_TRUE(go_home(app, id).ok());
  EXPECT_EQ(tab(id).url, "tovrelin//newtab");
  store->change_settings([](store::SettingsFile& s) { s.homepage = "home.example"; });
  ASSERT_TRUE(go_home(app, id).ok());
  EXPECT_EQ(tab(id).url, "https://home.example/");
}

TEST_F(NavigationTest, EachLoadRemembersTheTabsNewestVisit) {
  const std::string id = open_tab("https://a.example/");
  store->record_visit({"https://a.example/", "main", id, std::nullopt, 1});
  ASSERT_TRUE(navigate_tab_to(app, id, "https://b.example/").ok());
  EXPECT_EQ(tab(id).predecessor_visit, 1u);
}

TEST_F(NavigationTest, Errors) {
  const std::string id = open_tab("https://a.example/");
  EXPECT_EQ(navigate_tab_to(app, id, "   ").message(), "empty address");
  EXPECT_EQ(tab(id).url, "https://a.example/");
  EXPECT_EQ(navigate_tab_to(app, "tab-404", "a.example").message(), "unknown tab id");
  EXPECT_EQ(go_home(app, "tab-404").message(), "unknown tab id");
  for (auto* op : {+[](App& a) { return history_step(a, "tab-404", -1); },
                   +[](App& a) { return history_step(a, "tab-404", 1); },
                   +[](App& a) { return reload_tab(a, "tab-404"); },
                   +[](App& a) { return stop_tab(a, "tab-404"); }}) {
    EXPECT_EQ(op(app).message(), "unknown tab id: tab-404");
  }
  views->windows.erase("main");
  EXPECT_EQ(navigate_tab_to(app, id, "b.example").message(), "window unavailable");
}

}  // namespace
}  // namespace tov::browser::testing
