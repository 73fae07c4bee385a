// Navigation in real windows: pages served from 127.0.0.2 load, go back and forward and reload;
// loads record history in an ordinary window and none in a private one; the shortcut bridge
// reaches the interface and the local machine's pages never load.

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "browser/navigation/navigation_policy.h"
#include "pages_fixture.h"
#include "support/user_input.h"

namespace tov::testing {
namespace {

class PagesNavigationTest : public PagesFixture {};

TEST_F(PagesNavigationTest, NavigateBackForwardAndReload) {
  const std::string id = open_tab("main", server.url("/page/one"));
  ASSERT_TRUE(wait_for_title(id, "one"));
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/two")}}));
  ASSERT_TRUE(wait_for_title(id, "two"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  EXPECT_EQ(tab(id).url, server.url("/page/two"));
  EXPECT_EQ(tab(id).title, "two");

  ASSERT_TRUE(invoke("main", "go_back", {{"tabId", id}}));
  ASSERT_TRUE(wait_for_title(id, "one"));
  ASSERT_TRUE(spin_until([&] { return tab(id).url == server.url("/page/one"); }));
  ASSERT_TRUE(invoke("main", "go_forward", {{"tabId", id}}));
  ASSERT_TRUE(wait_for_title(id, "two"));
  ASSERT_TRUE(spin_until([&] { return tab(id).url == server.url("/page/two"); }));

  const int before = server.requests("/page/two");
  ASSERT_TRUE(invoke("main", "reload_tab", {{"tabId", id}}));
  ASSERT_TRUE(spin_until([&] { return server.requests("/page/two") == before + 1; }));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));

  // To one of the browser's own pages and back to the web: the view goes and comes again.
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", "tovrelin://history"}}));
  EXPECT_EQ(tab_view(id), nullptr);
  EXPECT_EQ(tab(id).url, "tovrelin//history");
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/three")}}));
  ASSERT_TRUE(wait_for_title(id, "three"));
}

// A page that moves within itself from its own load handler keeps the address it moved to once
// its load has finished.
TEST_F(PagesNavigationTest, APageMovedWithinItselfWhileLoadingKeepsItsNewAddress) {
  server.set_page("/moves/here",
                  "<title>moving</title><script>addEventListener('load', () => {"
                  " location.hash = 'there'; document.title = 'moved'; });</script>");
  const std::string id = open_tab("main", server.url("/moves/here"));
  ASSERT_TRUE(wait_for_title(id, "moved"));
  EXPECT_TRUE(spin_until([&] {
    return !tab(id).loading && tab(id).url == server.url("/moves/here") + "#there";
  })) << tab(id).url;
}

// A load the page started is the tab's once its answer shows: until then the tab keeps the
// address of the page it shows (a load that becomes a download never shows); from then on it
// shows the address being loaded, also after a step back (the engine's own address may still
// show the page being left).
TEST_F(PagesNavigationTest, ALoadingTabShowsTheAddressBeingLoaded) {
  const std::string id = open_tab("main", server.url("/page/one"));
  ASSERT_TRUE(wait_for_title(id, "one"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  listen("main", "tabs-changed");
  const std::string held = server.url("/held/two");
  ASSERT_TRUE(run_js(tab_view(id), "location.href = " + Json(held).dump() + "; return 1;"));
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/two") == 1; }));
  EXPECT_EQ(tab(id).url, server.url("/page/one"));
  server.release_held();
  ASSERT_TRUE(wait_for_title(id, "two"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading && tab(id).url == held; }));
  EXPECT_TRUE(spin_until([&] {
    for (const auto& tabs : heard("main", "tabs-changed")) {
      for (const auto& listed : tabs) {
        if (listed["id"] == id && listed["loading"] == true && listed["url"] == held) return true;
      }
    }
    return false;
  }));

  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/three")}}));
  ASSERT_TRUE(wait_for_title(id, "three"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  // The step back may come from the engine's page cache, too fast to look at the tab in
  // between: the interface's tab lists tell what the tab showed while it loaded.
  listen("main", "tabs-changed");
  ASSERT_TRUE(invoke("main", "go_back", {{"tabId", id}}));
  EXPECT_TRUE(spin_until([&] {
    for (const auto& tabs : heard("main", "tabs-changed")) {
      for (const auto& listed : tabs) {
        if (listed["id"] == id && listed["loading"] == true && listed["url"] == held) return true;
      }
    }
    return false;
  }));
  ASSERT_TRUE(wait_for_title(id, "two"));
}

TEST_F(PagesNavigationTest, LoadsRecordHistoryInAnOrdinaryWindowOnly) {
  const std::string id = open_tab("main", server.url("/page/kept"));
  ASSERT_TRUE(spin_until([&] {
    auto history = store().history();
    return !history.empty() && history.back().title == "kept";
  }));
  auto history = store().history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].url, server.url("/page/kept"));
  EXPECT_EQ(history[0].tab_id, id);
  EXPECT_EQ(history[0].window_id, "main");
  EXPECT_TRUE(spin_until([&] {
    return file_text(fs::path(profile_dir) / "history.json").find("kept") != std::string::npos;
  }));

  auto label = invoke("main", "create_private_window");
  ASSERT_TRUE(label) << label.message();
  const std::string secret = label->get<std::string>();
  wait_for_interface(secret);
  const std::string hidden = open_tab(secret, server.url("/page/hidden"));
  ASSERT_TRUE(wait_for_title(hidden, "hidden"));
  ASSERT_TRUE(spin_until([&] { return !tab(hidden).loading; }));
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(store().history().size(), 1u);
  EXPECT_EQ(file_text(fs::path(profile_dir) / "history.json").find("hidden"), std::string::npos);
}

TEST_F(PagesNavigationTest, TheShortcutBridgeReachesTheInterfaceAndThePageStays) {
  listen("main", "shortcut");
  const std::string id = open_tab("main", server.url("/page/keys"));
  ASSERT_TRUE(wait_for_title(id, "keys"));
  const std::string shortcut =
      std::string(browser::kShortcutScheme) + "://" + browser::shortcut_token() + "/reopen-tab";
  ASSERT_TRUE(run_js(tab_view(id), "location.href = " + Json(shortcut).dump() + "; return 1;"));
  ASSERT_TRUE(spin_until([&] { return heard("main", "shortcut") == Json{"reopen-tab"}; }));
  ASSERT_TRUE(
      run_js(tab_view(id), "location.href = 'tovrelin-shortcut://wrong/new-tab'; return 1;"));
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(heard("main", "shortcut"), Json{"reopen-tab"});
  EXPECT_EQ(title_of(id), "keys");
}

TEST_F(PagesNavigationTest, PagesOfTheLocalMachineNeverLoad) {
  PagesServer local("127.0.0.1");
  const std::string id = open_tab("main", server.url("/page/start"));
  ASSERT_TRUE(wait_for_title(id, "start"));
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", local.url("/page/local")}}));
  // The refused load never starts: the tab does not stay loading.
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
  // Nor does a new tab whose first address is refused.
  const std::string fresh = open_tab("main", local.url("/page/fresh"));
  EXPECT_TRUE(spin_until([&] { return !tab(fresh).loading; }));
  spin_for(std::chrono::milliseconds(500));
  EXPECT_EQ(local.requests("/page/local"), 0);
  EXPECT_EQ(local.requests("/page/fresh"), 0);
  EXPECT_EQ(title_of(id), "start");
}

// A refused address asked for while another page still loads cancels that load; the page
// shown stays, and neither the cancelled address nor the refused one is shown or remembered.
TEST_F(PagesNavigationTest, ARefusedLoadCancellingAnotherLeavesThePageShown) {
  PagesServer local("127.0.0.1");
  const std::string start = server.url("/page/start");
  const std::string id = open_tab("main", start);
  ASSERT_TRUE(wait_for_title(id, "start"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  ASSERT_TRUE(spin_until([&] { return store().history().size() == 1u; }));

  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/held/away")}}));
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/away") == 1; }));
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", local.url("/page/local")}}));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  server.release_held();
  spin_for(std::chrono::milliseconds(500));

  EXPECT_EQ(local.requests("/page/local"), 0);
  EXPECT_EQ(title_of(id), "start");
  EXPECT_FALSE(tab(id).loading);
  EXPECT_EQ(tab(id).url, start);
  const auto history = store().history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].url, start);

  // The tab goes on as before.
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/next")}}));
  ASSERT_TRUE(wait_for_title(id, "next"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading && store().history().size() == 2u; }));
  EXPECT_EQ(tab(id).url, server.url("/page/next"));
  EXPECT_EQ(store().history().back().url, server.url("/page/next"));
}

// A page that cannot be reached leaves its tab on the failure page with the address and the
// reason; the tab goes on to the next page as before.
TEST_F(PagesNavigationTest, AnUnreachablePageShowsTheFailurePage) {
  std::string refused;
  {
    PagesServer gone;  // its port is free again once it has stopped
    refused = gone.url("/page/gone");
  }
  const std::string id = open_tab("main", server.url("/page/start"));
  ASSERT_TRUE(wait_for_title(id, "start"));
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", refused}}));
  ASSERT_TRUE(
      spin_until([&] { return std::holds_alternative<browser::FailedTarget>(tab(id).target); }));
  const auto failed = std::get<browser::FailedTarget>(tab(id).target);
  EXPECT_EQ(failed.url, refused);
  EXPECT_EQ(failed.reason, browser::LoadFailure::Offline);
  EXPECT_FALSE(tab(id).loading);
  EXPECT_EQ(tab_view(id), nullptr);
  EXPECT_EQ(store().history().size(), 1u);

  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/back")}}));
  ASSERT_TRUE(wait_for_title(id, "back"));
  EXPECT_TRUE(std::holds_alternative<browser::WebTarget>(tab(id).target));
}

// A process's command name and parent, from /proc; an empty name when it is gone.
std::pair<std::string, int> process_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return {"", 0};
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  int parent = 0;
  rest >> state >> parent;
  return {line.substr(open + 1, close - open - 1), parent};
}

// The engine's page processes started by this program (directly or through a helper).
std::set<int> page_processes() {
  std::set<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    auto [command, parent] = process_of(pid);
    if (command.rfind("WebKitWebProces", 0) != 0) continue;
    for (int steps = 0; parent > 1 && steps < 8; ++steps) {
      if (parent == getpid()) {
        found.insert(pid);
        break;
      }
      parent = process_of(parent).second;
    }
  }
  return found;
}

// The one page process started since `before`.
int new_page_process(const std::set<int>& before) {
  int found = 0;
  spin_until([&] {
    std::vector<int> fresh;
    for (int pid : page_processes()) {
      if (!before.contains(pid)) fresh.push_back(pid);
    }
    if (fresh.size() == 1) found = fresh[0];
    return fresh.size() == 1;
  });
  return found;
}

// A page whose process dies is loaded again; dying again shows the failure page.
TEST_F(PagesNavigationTest, APageWhoseProcessDiesTwiceShowsTheFailurePage) {
  const std::string start = server.url("/page/start");
  std::set<int> before = page_processes();
  const std::string id = open_tab("main", start);
  ASSERT_TRUE(wait_for_title(id, "start"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  const int first = new_page_process(before);
  ASSERT_NE(first, 0);

  before = page_processes();
  const int loads = server.requests("/page/start");
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(spin_until([&] { return server.requests("/page/start") == loads + 1; }));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  EXPECT_TRUE(std::holds_alternative<browser::WebTarget>(tab(id).target));

  const int second = new_page_process(before);
  ASSERT_NE(second, 0);
  ASSERT_EQ(kill(second, SIGKILL), 0);
  ASSERT_TRUE(
      spin_until([&] { return std::holds_alternative<browser::FailedTarget>(tab(id).target); }));
  const auto failed = std::get<browser::FailedTarget>(tab(id).target);
  EXPECT_EQ(failed.url, start);
  EXPECT_EQ(failed.reason, browser::LoadFailure::Crashed);
  EXPECT_EQ(tab_view(id), nullptr);
}

// A tab whose process ends while its first page is still on its way (the server holds the
// answer) loads it again; ending again before it came, the tab shows the crashed-tab page at
// the tab's address, and trying again loads the page.
TEST_F(PagesNavigationTest, APageWhoseProcessDiesBeforeItsFirstPageShowsLoadsAgain) {
  const std::string held = server.url("/held/first");
  std::set<int> before = page_processes();
  const std::string id = open_tab("main", held);
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/first") == 1; }));
  const int first = new_page_process(before);
  ASSERT_NE(first, 0);

  before = page_processes();
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/first") == 2; }));
  EXPECT_TRUE(tab(id).loading);
  EXPECT_TRUE(std::holds_alternative<browser::WebTarget>(tab(id).target));

  const int second = new_page_process(before);
  ASSERT_NE(second, 0);
  ASSERT_EQ(kill(second, SIGKILL), 0);
  ASSERT_TRUE(
      spin_until([&] { return std::holds_alternative<browser::FailedTarget>(tab(id).target); }));
  EXPECT_EQ(tab(id).target,
            browser::TabTarget(browser::FailedTarget{held, browser::LoadFailure::Crashed}));
  EXPECT_FALSE(tab(id).loading);
  EXPECT_EQ(tab_view(id), nullptr);

  server.release_held();
  ASSERT_TRUE(invoke("main", "reload_tab", {{"tabId", id}}));
  ASSERT_TRUE(wait_for_title(id, "first"));
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading && tab(id).url == held; }));
}

// A process that ends while the address the user typed is on its way brings back the page the
// tab still showed, and the tab is no longer loading.
TEST_F(PagesNavigationTest, AProcessEndingBeforeATypedAddressShowedBringsBackThePageBefore) {
  std::set<int> before = page_processes();
  const std::string left = server.url("/page/left");
  const std::string id = open_tab("main", left);
  ASSERT_TRUE(wait_for_title(id, "left"));
  ASSERT_TRUE(spin_until([&] { return !tab(id).loading; }));
  const int process = new_page_process(before);
  ASSERT_NE(process, 0);
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/held/typed")}}));
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/typed") == 1; }));

  ASSERT_EQ(kill(process, SIGKILL), 0);
  ASSERT_TRUE(spin_until([&] { return server.requests("/page/left") == 2; }));
  EXPECT_TRUE(spin_until(
      [&] { return title_of(id) == "left" && !tab(id).loading && tab(id).url == left; }));
  server.release_held();
}

// Reload while the first page is still on its way asks for it again: the engine has no page to
// reload yet.
TEST_F(PagesNavigationTest, ReloadBeforeTheFirstPageShowedAsksForItAgain) {
  const std::string held = server.url("/held/waiting");
  const std::string id = open_tab("main", held);
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/waiting") == 1; }));
  ASSERT_TRUE(invoke("main", "reload_tab", {{"tabId", id}}));
  ASSERT_TRUE(spin_until([&] { return server.requests("/held/waiting") == 2; }));
  server.release_held();
  ASSERT_TRUE(wait_for_title(id, "waiting"));
  EXPECT_TRUE(spin_until([&] { return !tab(id).loading; }));
}

// The one try a crash gets belongs to the load: once the user has loaded the page again, its
// next crash is loaded again too rather than shown as the crashed-tab page.
TEST_F(PagesNavigationTest, AReloadGivesTheNextCrashItsOwnTry) {
  // The page tells each time it has loaded.
  server.set_page("/html/again",
                  "<title>again</title><script>addEventListener('load', () =>"
                  " fetch('/shown/again'));</script>");
  auto shown = [&] { return server.requests("/shown/again"); };
  std::set<int> before = page_processes();
  const std::string id = open_tab("main", server.url("/html/again"));
  ASSERT_TRUE(spin_until([&] { return shown() == 1 && !tab(id).loading; }));
  int process = new_page_process(before);
  ASSERT_NE(process, 0);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    before = page_processes();
    const int loads = shown();
    ASSERT_EQ(kill(process, SIGKILL), 0);
    ASSERT_TRUE(spin_until([&] { return shown() == loads + 1 && !tab(id).loading; }));
    EXPECT_TRUE(std::holds_alternative<browser::WebTarget>(tab(id).target));
    process = new_page_process(before);
    ASSERT_NE(process, 0);
    // The user's own reload: a load of its own, of the same address.
    ASSERT_TRUE(invoke("main", "reload_tab", {{"tabId", id}}));
    ASSERT_TRUE(spin_until([&] { return shown() == loads + 2 && !tab(id).loading; }));
  }
}

TEST_F(PagesNavigationTest, ClosedTabsReopenAtTheirPlace) {
  const std::string a = open_tab("main", server.url("/page/a"));
  const std::string b = open_tab("main", server.url("/page/b"));
  ASSERT_TRUE(wait_for_title(b, "b"));
  ASSERT_TRUE(invoke("main", "close_tab", {{"tabId", a}}));
  EXPECT_EQ(tab_view(a), nullptr);
  auto reopened = invoke("main", "reopen_tab");
  ASSERT_TRUE(reopened) << reopened.message();
  const std::string again = (*reopened)["id"].get<std::string>();
  ASSERT_TRUE(wait_for_title(again, "a"));
  auto listed = invoke("main", "get_tabs");
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)[0]["id"], again);
  EXPECT_EQ(*invoke("main", "get_closed_tabs"), Json::array());
}

// A page cannot start the desktop's programs on its own: its timers and its frames are refused
// with a "[NAV]" line, and only the user's own click on a mail link reaches the desktop.
TEST_F(PagesNavigationTest, ExternalAddressesReachTheDesktopOnlyWhenTheUserAsks) {
  server.set_page("/html/launcher", R"(<!doctype html><title>launcher</title>
<a id="mail" href="mailto:clicked@example.com">write</a>
<iframe srcdoc="<script>location.href = 'mailto:frame@example.com'</script>"></iframe>
<iframe src="magnet:?xt=urn:btih:frame"></iframe>
<script>
let tries = 0;
const timer = setInterval(() => {
  location.href = 'tel:+1000' + tries;
  if (++tries === 5) {
    clearInterval(timer);
    setTimeout(() => { document.title = 'tried'; }, 50);
  }
}, 20);
</script>)");
  const std::string id = open_tab("main", server.url("/html/launcher"));
  ASSERT_TRUE(wait_for_title(id, "tried"));
  EXPECT_TRUE(pages->opened().empty());

  user_gesture(tab_view(id));
  ASSERT_TRUE(run_js(tab_view(id), "document.getElementById('mail').click(); return 1;"));
  ASSERT_TRUE(spin_until([&] { return !pages->opened().empty(); }));
  EXPECT_EQ(pages->opened(), std::vector<std::string>{"mailto:clicked@example.com"});
  // The page stays where it was.
  EXPECT_EQ(tab(id).url, server.url("/html/launcher"));
}

// The mute lives in the engine, on the tab's web view: a muted tab's view is muted for each new
// page, after a link, a reload and a web view built anew.
TEST_F(PagesNavigationTest, AMutedTabStaysMutedOnEveryNewPage) {
  const std::string id = open_tab("main", server.url("/page/one"));
  ASSERT_TRUE(wait_for_title(id, "one"));
  // As a restored muted tab is: muted in the model.
  state().windows.with([&](auto& windows) {
    browser::find_tab(browser::window_record(windows, "main").tabs, id)->muted = true;
  });
  auto muted = [&] {
    WebKitWebView* view = tab_view(id);
    return view && webkit_web_view_get_is_muted(view);
  };

  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/two")}}));
  ASSERT_TRUE(wait_for_title(id, "two"));
  EXPECT_TRUE(spin_until(muted));

  const int before = server.requests("/page/two");
  ASSERT_TRUE(invoke("main", "reload_tab", {{"tabId", id}}));
  ASSERT_TRUE(spin_until([&] { return server.requests("/page/two") == before + 1; }));
  EXPECT_TRUE(spin_until(muted));

  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", "tovrelin://history"}}));
  ASSERT_TRUE(invoke("main", "navigate_tab", {{"tabId", id}, {"url", server.url("/page/three")}}));
  ASSERT_TRUE(wait_for_title(id, "three"));
  EXPECT_TRUE(spin_until(muted));
}

}  // namespace
}  // namespace tov::testing
