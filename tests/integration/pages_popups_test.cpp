// New-window requests of pages in real windows: without a size the interface hears
// "popup-requested"; with one a popup window of the opener's session opens at the clamped size.

#include <optional>

#include "pages_fixture.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

class PagesPopupsTest : public PagesFixture {
 protected:
  // The id of the first tab showing the address, in any window; empty when there is none.
  std::string tab_with_url(const std::string& url) {
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.url == url) return t.id;
      }
    }
    return {};
  }
};

TEST_F(PagesPopupsTest, APlainRequestAsksTheInterfaceForATab) {
  listen("main", "popup-requested");
  const std::string id = open_tab("main", server.url("/page/opener"));
  ASSERT_TRUE(wait_for_title(id, "opener"));
  ASSERT_TRUE(spin_until([&] { return !store().history().empty(); }));
  user_gesture(tab_view(id));
  ASSERT_TRUE(run_js(tab_view(id),
                     "window.open(" + Json(server.url("/page/next")).dump() + "); return 1;"));
  ASSERT_TRUE(spin_until([&] { return heard("main", "popup-requested").size() == 1; }));
  const Json event = heard("main", "popup-requested")[0];
  EXPECT_EQ(event["url"], server.url("/page/next"));
  EXPECT_EQ(event["predecessorVisitId"], store().history().back().visit_id);
  EXPECT_EQ(shell->window_labels().size(), 1u);
  // The interface answers with a tab of its own. The test ends only once that tab has loaded:
  // a command still running would wait on the main thread while the fixture shuts down.
  ASSERT_TRUE(spin_until([&] {
    const std::string opened = tab_with_url(server.url("/page/next"));
    return !opened.empty() && title_of(opened) == "next" && !tab(opened).loading;
  }));
  EXPECT_EQ(shell->window_labels().size(), 1u);
  // Only that tab loaded the page: nothing was loaded on the engine's own.
  EXPECT_EQ(server.requests("/page/next"), 1);
}

TEST_F(PagesPopupsTest, ASizedRequestOpensAPopupWindowAtTheClampedSize) {
  const std::string id = open_tab("main", server.url("/page/opener"));
  ASSERT_TRUE(wait_for_title(id, "opener"));
  user_gesture(tab_view(id));
  ASSERT_TRUE(run_js(tab_view(id), "window.open(" + Json(server.url("/page/small")).dump() +
                                       ", '_blank', 'width=100,height=600'); return 1;"));
  // The shell may show the window a moment before the browser has recorded it.
  std::string popup;
  std::optional<browser::WindowEntry> recorded;
  ASSERT_TRUE(spin_until([&] {
    for (const auto& label : shell->window_labels()) {
      if (label != "main") popup = label;
    }
    recorded = state().window_manager.with([&](auto& m) -> std::optional<browser::WindowEntry> {
      const auto* found = popup.empty() ? nullptr : m.find_entry(popup);
      return found ? std::optional<browser::WindowEntry>(*found) : std::nullopt;
    });
    return recorded.has_value();
  }));
  const browser::WindowEntry entry = *recorded;
  EXPECT_EQ(entry.kind, browser::WindowKind::Popup);
  EXPECT_EQ(entry.chrome, browser::ChromeStyle::Minimal);
  EXPECT_EQ(entry.session.value, "default-normal");
  ASSERT_TRUE(spin_until([&] {
    auto size = shell->inner_size(popup);
    return size && size->width == 240 && size->height == 600;
  })) << shell->inner_size(popup)->width
      << "x" << shell->inner_size(popup)->height;
  auto queued = browser::take_window_start_tabs(state(), popup);
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ((*queued)[0].url, server.url("/page/small"));
}

// A page's window.close() closes the tab that a page's new-window request opened, and the page
// that asked for it comes back to the front.
TEST_F(PagesPopupsTest, APageClosesTheTabAPageOpened) {
  const std::string opener = open_tab("main", server.url("/page/opener"));
  ASSERT_TRUE(wait_for_title(opener, "opener"));
  open_tab("main", server.url("/page/other"));
  auto opened =
      invoke("main", "create_tab", {{"url", server.url("/page/signin")}, {"openedBy", opener}});
  ASSERT_TRUE(opened) << opened.message();
  const std::string id = (*opened)["id"];
  ASSERT_TRUE(wait_for_title(id, "signin"));
  // The tab going is what counts: the script's own answer never comes when its view goes first.
  start_js(tab_view(id), "window.close();");
  ASSERT_TRUE(spin_until([&] { return tab_with_url(server.url("/page/signin")).empty(); }));
  EXPECT_TRUE(spin_until([&] {
    return state().windows.with(
               [](auto& w) { return browser::window_record(w, "main").active_tab; }) == opener;
  }));
}

// A plain click on a link aimed at a new window opens a tab: only a script that asked for a size
// gets a popup window.
TEST_F(PagesPopupsTest, ALinkToANewWindowOpensATab) {
  listen("main", "popup-requested");
  server.set_page("/html/links", R"(<!doctype html><title>links</title>
<a id="blank" target="_blank" href="/page/linked">open</a>)");
  const std::string id = open_tab("main", server.url("/html/links"));
  ASSERT_TRUE(wait_for_title(id, "links"));
  user_gesture(tab_view(id));
  ASSERT_TRUE(run_js(tab_view(id), "document.getElementById('blank').click(); return 1;"));
  ASSERT_TRUE(spin_until([&] { return heard("main", "popup-requested").size() == 1; }));
  EXPECT_EQ(heard("main", "popup-requested")[0]["url"], server.url("/page/linked"));
  ASSERT_TRUE(spin_until([&] {
    const std::string opened = tab_with_url(server.url("/page/linked"));
    return !opened.empty() && title_of(opened) == "linked" && !tab(opened).loading;
  }));
  EXPECT_EQ(shell->window_labels().size(), 1u);
}

// A page's new window opens only web addresses: anything else would reach the interface as if
// typed (a search that sends the address to the engine, one of the browser's own pages).
TEST_F(PagesPopupsTest, OnlyWebAddressesOpenAsNewWindows) {
  listen("main", "popup-requested");
  const std::string id = open_tab("main", server.url("/page/opener"));
  ASSERT_TRUE(wait_for_title(id, "opener"));
  user_gesture(tab_view(id));
  for (const char* address : {"data:text/html,hi", "tovrelin://settings", "file:///etc/passwd",
                              "custom-app:open?x=1", "mailto:someone@example.com"}) {
    ASSERT_TRUE(run_js(tab_view(id), "window.open(" + Json(address).dump() + "); return 1;"));
  }
  // The user's own mail link goes to the desktop, as a navigation's would.
  ASSERT_TRUE(spin_until([&] { return !pages->opened().empty(); }));
  EXPECT_EQ(pages->opened(), std::vector<std::string>{"mailto:someone@example.com"});
  user_gesture(tab_view(id));
  ASSERT_TRUE(
      run_js(tab_view(id), "window.open(" + Json(server.url("/page/web")).dump() + "); return 1;"));
  ASSERT_TRUE(spin_until([&] { return !heard("main", "popup-requested").empty(); }));
  const Json heard_events = heard("main", "popup-requested");
  ASSERT_EQ(heard_events.size(), 1u) << heard_events.dump();
  EXPECT_EQ(heard_events[0]["url"], server.url("/page/web"));
  ASSERT_TRUE(spin_until([&] {
    const std::string opened = tab_with_url(server.url("/page/web"));
    return !opened.empty() && title_of(opened) == "web" && !tab(opened).loading;
  }));
  EXPECT_EQ(shell->window_labels().size(), 1u);
  EXPECT_EQ(tab_with_url("tovrelin//settings"), "");
}

}  // namespace
}  // namespace tov::testing
