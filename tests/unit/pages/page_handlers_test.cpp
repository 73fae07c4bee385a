// The engine's reports about a tab's page, applied to the tab, the history and the find bar.

#include "browser/navigation/page_handlers.h"

#include "browser/navigation/navigation_commands.h"
#include "browser/navigation/popups.h"
#include "browser/navigation/signin_handoff.h"
#include "browser/common/page_scripts.h"
#include "page_fixture.h"
#include "store/autofill_tabs.h"

namespace tov::browser::testing {
namespace {

class PageHandlersTest : public PageTest {
 protected:
  void finish(const std::string& window, const std::string& tab, const std::string& url) {
    on_page_load(app, window, tab, url, LoadEvent::Started);
    on_page_load(app, window, tab, url, LoadEvent::Committed);
    on_page_load(app, window, tab, url, LoadEvent::Finished);
  }
  std::vector<store::HistoryEntry> history() { return store->history(); }
};

TEST_F(PageHandlersTest, ALoadFollowsTheTabAndRecordsAVisitInAnOrdinaryWindow) {
  const std::string id = open_tab("https://start.example/");
  set_tab_loading(app, id, false);  // its first page shows
  app.take_events();
  on_page_load(app, "main", id, "https://next.example/", LoadEvent::Started);
  // Until its answer shows, the load is not the tab's.
  EXPECT_FALSE(tab(id).loading);
  EXPECT_EQ(tab(id).url, "https://start.example/");
  on_page_load(app, "main", id, "https://next.example/", LoadEvent::Committed);
  EXPECT_TRUE(tab(id).loading);
  EXPECT_EQ(tab(id).url, "https://next.example/");
  EXPECT_EQ(std::get<WebTarget>(tab(id).target).url, "https://next.example/");
  EXPECT_TRUE(history().empty());

  on_page_load(app, "main", id, "https://next.example/", LoadEvent::Finished);
  EXPECT_FALSE(tab(id).loading);
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].url, "https://next.example/");
  EXPECT_EQ(history()[0].window_id, "main");
  EXPECT_EQ(history()[0].tab_id, id);
  // Written to the profile as well.
  EXPECT_NE(read_file(profile_dir() / "history.json").find("https://next.example/"),
            std::string::npos);
  EXPECT_GE(events_named("tabs-changed"), 2);
}

TEST_F(PageHandlersTest, EveryNewDocumentOfAMutedTabIsMuted) {
  const std::string loud = open_tab("https://loud.example/");
  const std::string quiet = open_tab("https://quiet.example/");
  state().windows.with(
      [&](auto& w) { find_tab(window_record(w, "main").tabs, quiet)->muted = true; });
  views->take_calls();
  on_page_committed(app, loud);
  EXPECT_FALSE(views->find(loud)->muted);
  for (int load = 0; load < 2; ++load) on_page_committed(app, quiet);
  EXPECT_TRUE(views->find(quiet)->muted);
  EXPECT_EQ(views->take_calls(), (std::vector<std::string>{"set_view_muted " + quiet + " on",
                                                           "set_view_muted " + quiet + " on"}));
  EXPECT_TRUE(views->scripts.empty());
}

TEST_F(PageHandlersTest, APrivateWindowLeavesNoVisitsAndNoTitles) {
  finish("main", open_tab("https://shared.example/"), "https://shared.example/");
  const std::string window = open_private_window();
  const std::string id = open_tab("https://shared.example/", window);
  finish(window, id, "https://shared.example/");
  on_title_changed(app, id, "Private title");
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].tab_id, "tab-1");
  EXPECT_EQ(history()[0].title, "");
  EXPECT_EQ(tab(id).title, "Private title");
}

TEST_F(PageHandlersTest, APrivateWindowsLoadsLeaveNoAddressInTheLog) {
  const std::string window = open_private_window();
  const std::string id = open_tab("https://private.example/", window);
  ::testing::internal::CaptureStderr();
  on_page_load(app, window, id, "https://private.example/SECRET", LoadEvent::Started);
  on_page_load_failed(app, id, "https://private.example/SECRET", LoadFailure::Offline);
  on_new_window(app, window, id, "https://private.example/SECRET-popup", std::nullopt,
                Gesture::User);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[LOAD] (an address of a private window)\n"
            "[LOAD] failed (offline) (an address of a private window)\n"
            "[POPUP] tab (an address of a private window)\n");

  const std::string ordinary = open_tab("https://a.example/");
  ::testing::internal::CaptureStderr();
  on_page_load(app, "main", ordinary, "https://a.example/page", LoadEvent::Started);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[LOAD] https://a.example/page\n");
}

// What a crashed tab loads again, and what its crashed-tab page offers to try again: the page the
// tab shows, or the address the user asked it for next; a load the page started is not the
// tab's until it shows.
TEST_F(PageHandlersTest, TheTabsAddressIsTheOneTheUserAskedFor) {
  const std::string id = open_tab("https://slow.example/first");
  EXPECT_EQ(tab_address(app, id), "https://slow.example/first");  // before anything showed
  finish("main", id, "https://slow.example/first");
  on_page_load(app, "main", id, "https://slow.example/linked", LoadEvent::Started);
  EXPECT_EQ(tab_address(app, id), "https://slow.example/first");
  ASSERT_TRUE(navigate_tab_to(app, id, "https://typed.example/"));
  EXPECT_EQ(tab_address(app, id), "https://typed.example/");
  on_page_load_failed(app, id, tab_address(app, id), LoadFailure::Crashed);
  EXPECT_EQ(tab(id).target,
            TabTarget(FailedTarget{"https://typed.example/", LoadFailure::Crashed}));
  // A tab on a page the interface draws has no web address; a label no tab has, none either.
  EXPECT_EQ(tab_address(app, id), "");
  EXPECT_EQ(tab_address(app, "tab-99"), "");
}

TEST_F(PageHandlersTest, TheTitleFillsTheNewestVisitOfTheAddress) {
  const std::string id = open_tab("https://a.example/");
  // A title that arrives before the load finishes is given to the visit made at the finish
  // (the view reports its title as it stands once the visit is recorded).
  on_page_load(app, "main", id, "https://a.example/", LoadEvent::Started);
  on_title_changed(app, id, "Early");
  on_page_load(app, "main", id, "https://a.example/", LoadEvent::Finished);
  EXPECT_EQ(history()[0].title, "");
  on_finished_page_title(app, id, "https://a.example/", "Early");
  EXPECT_EQ(tab(id).title, "Early");
  EXPECT_EQ(history()[0].title, "Early");

  app.take_events();
  on_title_changed(app, id, "  ");     // only white space: nothing
  on_title_changed(app, id, "Early");  // unchanged: nothing
  EXPECT_EQ(events_named("tabs-changed"), 0);
  on_title_changed(app, id, " Later ");
  EXPECT_EQ(tab(id).title, " Later ");
  EXPECT_EQ(history()[0].title, " Later ");
  EXPECT_EQ(events_named("tabs-changed"), 1);
}

TEST(DocumentTitle, APdfIsNamedByItsFileAndAnUntitledPageByItsAddress) {
  struct Case {
    const char* address;
    const char* title;
    const char* mime;
    const char* suggested;
    const char* shown;
  } cases[] = {
      {"https://a.example/docs/Annual%20report.pdf?x=1#p2", "", "application/pdf", "",
       "Annual report.pdf"},
      {"https://a.example/get?id=3", "", "application/pdf", "Budget 2027.pdf", "Budget 2027.pdf"},
      {"https://a.example/view/", "", "Application/PDF", "", "view"},
      {"https://a.example/Report.PDF", "", "", "", "Report.PDF"},
      {"https://a.example/%FF.pdf", "", "application/pdf", "", "%FF.pdf"},
      {"https://a.example/x.pdf", "Quarterly", "application/pdf", "y.pdf", "Quarterly"},
      {"https://a.example/", "", "application/pdf", "", "https://a.example/"},
      {"https://a.example/page", "", "text/html", "", "https://a.example/page"},
      {"https://a.example/page", "  ", "text/html", "", "https://a.example/page"},
      {"https://a.example/page.html", "Welcome", "text/html", "", "Welcome"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document_title({c.address, c.title, c.mime, c.suggested}), c.shown) << c.address;
  }
}

TEST_F(PageHandlersTest, EachDocumentReplacesTheTitleOfThePageBefore) {
  const std::string id = open_tab("https://a.example/first.pdf");
  // The PDF flag as the interface receives it (recomputed in the snapshot).
  auto pdf = [&] { return tabs().at(0).pdf; };
  app.take_events();
  on_document_committed(app, id, {"https://a.example/first.pdf", "", "application/pdf", ""});
  EXPECT_EQ(tab(id).title, "first.pdf");
  EXPECT_TRUE(pdf());
  EXPECT_EQ(events_named("tabs-changed"), 1);
  on_document_committed(app, id, {"https://a.example/first.pdf", "", "application/pdf", ""});
  EXPECT_EQ(events_named("tabs-changed"), 0);

  // Moving on to another PDF, then to a titled page and to an untitled one.
  finish("main", id, "https://a.example/second.pdf");
  on_document_committed(app, id, {"https://a.example/second.pdf", "", "application/pdf", ""});
  EXPECT_EQ(tab(id).title, "second.pdf");
  finish("main", id, "https://a.example/page");
  on_document_committed(app, id, {"https://a.example/page", "", "text/html", ""});
  on_title_changed(app, id, "A page");
  EXPECT_EQ(tab(id).title, "A page");
  EXPECT_FALSE(pdf());
  finish("main", id, "https://a.example/bare");
  on_document_committed(app, id, {"https://a.example/bare", "", "text/html", ""});
  EXPECT_EQ(tab(id).title, "https://a.example/bare");
  // The history keeps only the titles that pages give themselves.
  for (const auto& entry : history()) EXPECT_NE(entry.title, "second.pdf");

  // A blank document and a tab showing an internal page change nothing.
  on_document_committed(app, id, {"about:blank", "", "text/html", ""});
  EXPECT_EQ(tab(id).title, "https://a.example/bare");
  const std::string internal = open_tab("tovrelin//history");
  on_document_committed(app, internal, {"https://b.example/b.pdf", "", "application/pdf", ""});
  EXPECT_EQ(tab(internal).title, "History");
}

// The engine tells a page's title only after its load has finished: a tab whose title came from
// that same address (a restored tab's first load, a reload) keeps it through the untitled commit
// and the finish, so neither the strip nor a session saved in between shows the address.
TEST_F(PageHandlersTest, AnUntitledCommitOfTheSameAddressKeepsTheTitleThatAddressGave) {
  const std::string address = "http://a.example/page/alpha";
  const std::string id = open_tab(address);
  state().windows.with([&](auto& windows) {
    apply_session_tab(id, SessionTab{.url = address, .title = "alpha"},
                      window_record(windows, "main").tabs);
  });

  for (int load = 0; load < 2; ++load) {  // its restored load, then a reload
    on_page_load(app, "main", id, address, LoadEvent::Started);
    on_document_committed(app, id, {address, "", "text/html", ""});
    EXPECT_EQ(tab(id).title, "alpha") << load;
    finish("main", id, address);
    EXPECT_EQ(tab(id).title, "alpha") << load;
    on_title_changed(app, id, "alpha");
    EXPECT_EQ(tab(id).title, "alpha") << load;
    // The visit of that load has the title too, though the tab had it already.
    EXPECT_EQ(history().back().title, "alpha") << load;
  }

  // A page that now tells another title has it; an untitled page of another address shows its
  // address; an untitled commit after that of the same address shows the address still.
  on_title_changed(app, id, "Alpha, renamed");
  EXPECT_EQ(tab(id).title, "Alpha, renamed");
  const std::string other = "http://a.example/page/bare";
  on_page_load(app, "main", id, other, LoadEvent::Started);
  on_document_committed(app, id, {other, "", "text/html", ""});
  EXPECT_EQ(tab(id).title, other);
  on_document_committed(app, id, {address, "", "text/html", ""});
  EXPECT_EQ(tab(id).title, address);
}

TEST_F(PageHandlersTest, AboutBlankAndInternalPagesKeepTheTabsAddress) {
  const std::string web = open_tab("https://a.example/");
  on_page_load(app, "main", web, "ABOUT:BLANK", LoadEvent::Started);
  EXPECT_EQ(tab(web).url, "https://a.example/");
  const std::string internal = open_tab("tovrelin://history");
  update_tab_url(app, internal, "https://elsewhere.example/");
  EXPECT_EQ(tab(internal).url, "tovrelin//history");
}

// A link whose answer becomes a download never commits: the tab keeps the address, the loading
// state (Reload, not Stop) and so the star of the page it shows, and nothing tells the
// interface otherwise. A load the browser asked for that ends so goes back to the page.
TEST_F(PageHandlersTest, ALoadThatNeverShowsLeavesTheTabOnItsPage) {
  const std::string id = open_tab("https://a.example/page");
  finish("main", id, "https://a.example/page");
  app.take_events();
  on_page_load(app, "main", id, "https://a.example/file.zip", LoadEvent::Started);
  EXPECT_EQ(tab(id).url, "https://a.example/page");
  EXPECT_EQ(std::get<WebTarget>(tab(id).target).url, "https://a.example/page");
  EXPECT_FALSE(tab(id).loading);
  on_page_load(app, "main", id, "https://a.example/page", LoadEvent::EndedUnshown);
  EXPECT_EQ(tab(id).url, "https://a.example/page");
  EXPECT_FALSE(tab(id).loading);
  EXPECT_EQ(events_named("tabs-changed"), 0);
  ASSERT_EQ(history().size(), 1u);

  state().windows.with([&](auto& windows) {
    Tab* t = find_tab(window_record(windows, "main").tabs, id);
    t->loading = true;
    t->url = "https://a.example/typed.zip";
    std::get<WebTarget>(t->target).url = t->url;
  });
  on_page_load(app, "main", id, "https://a.example/typed.zip", LoadEvent::Started);
  on_page_load(app, "main", id, "https://a.example/page", LoadEvent::EndedUnshown);
  EXPECT_EQ(tab(id).url, "https://a.example/page");
  EXPECT_FALSE(tab(id).loading);
}

TEST_F(PageHandlersTest, ALoadStartForgetsTheOldPagesFieldsAndACommitItsFavicon) {
  const std::string id = open_tab("https://a.example/");
  state().windows.with([&](auto& windows) {
    Tab* t = find_tab(window_record(windows, "main").tabs, id);
    t->favicon = "data:icon";
    t->autofill = {{"email", "email", "login"}};
  });
  on_page_load(app, "main", id, "https://a.example/", LoadEvent::Started);
  EXPECT_TRUE(tab(id).autofill.empty());
  // A load that shows no page of its own (a download the link started) leaves the page shown,
  // and its icon, in place.
  EXPECT_EQ(tab(id).favicon, "data:icon");
  on_page_load(app, "main", id, "https://a.example/", LoadEvent::EndedUnshown);
  EXPECT_EQ(tab(id).favicon, "data:icon");
  // A new document's commit forgets it.
  on_page_load(app, "main", id, "https://a.example/next", LoadEvent::Started);
  on_page_committed(app, id);
  EXPECT_EQ(tab(id).favicon, std::nullopt);
}

TEST_F(PageHandlersTest, TheSignInRedirectPageLeavesTabAndHistoryAloneAndGoesToTheSignIn) {
  auto handoff = std::make_shared<SigninHandoff>();
  std::vector<std::string> handed;
  handoff->hand_over = [&handed](App&, const std::string& url, Gesture) { handed.push_back(url); };
  app.manage(handoff);
  const std::string id = open_tab("https://a.example/");
  on_page_load(app, "main", id, "https://a.example/", LoadEvent::Finished);
  const std::string callback = "tovrelin%3A%2F%2Fauth%2Fcallback%3Fcode%3Dc%26state%3Ds";
  const std::string redirect =
      "https://id.kestrany.example/auth/connect/redirecting?url=" + callback;
  on_page_load(app, "main", id, redirect, LoadEvent::Started);
  on_page_load(app, "main", id, redirect, LoadEvent::Committed);
  on_page_load(app, "main", id, redirect, LoadEvent::Finished);
  // The redirect page's title never lands on the visit of the page the tab still shows.
  on_finished_page_title(app, id, redirect, "Signing in");
  EXPECT_FALSE(tab(id).loading);  // as it was
  EXPECT_EQ(tab(id).url, "https://a.example/");
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].title, "");
  EXPECT_EQ(handed, (std::vector<std::string>{"tovrelin://auth/callback?code=c&state=s"}));

  // With two "url" values it is an ordinary page.
  const std::string twice = redirect + "&url=" + callback;
  on_page_load(app, "main", id, twice, LoadEvent::Finished);
  EXPECT_EQ(history().size(), 2u);
}

TEST_F(PageHandlersTest, AVisitWithoutItsTabIsStillRecorded) {
  on_page_load(app, "main", "tab-gone", "https://late.example/", LoadEvent::Finished);
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].tab_id, "tab-gone");
}

TEST_F(PageHandlersTest, AnOpenFindStartsOverOnTheNewPage) {
  const std::string id = open_tab("https://a.example/");
  state().windows.with([](auto& windows) {
    FindState& find = window_record(windows, "main").find;
    find.open = true;
    find.query = "word";
    find.match_count = 4;
    find.current_match = 2;
    find.searched_tab = "tab-1";
  });
  on_page_load(app, "main", id, "https://a.example/", LoadEvent::Finished);
  const FindState find =
      state().windows.with([](auto& w) { return window_record(w, "main").find; });
  EXPECT_EQ(find.match_count, 0);
  EXPECT_EQ(find.current_match, 0);
  EXPECT_EQ(find.searched_tab, std::nullopt);
  EXPECT_EQ(find.query, "word");
}

TEST_F(PageHandlersTest, TheAutofillSwitchReachesEveryTab) {
  install_autofill_tabs(app);
  const std::string a = open_tab("https://a.example/");
  const std::string b = open_tab("https://b.example/");
  state().windows.with([&](auto& windows) {
    find_tab(window_record(windows, "main").tabs, a)->autofill = {{"email", "email", "login"}};
  });
  app.take_events();
  app.state<store::AutofillTabs>().apply(app, false);
  EXPECT_TRUE(tab(a).autofill.empty());
  EXPECT_EQ(events_named("tabs-changed"), 1);
  ASSERT_EQ(views->scripts.size(), 2u);
  EXPECT_EQ(views->scripts[0], std::make_pair(a, std::string(store::autofill_script(false))));
  EXPECT_EQ(views->scripts[1].first, b);
}

}  // namespace
}  // namespace tov::browser::testing
