#include "app/crashed_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/early_restore.h"
#include "app/restore.h"
#include "app/run_events.h"
#include "app/session.h"
#include "app/setup.h"
#include "base/build_config.h"
#include "base/deferred_writer.h"
#include "browser/model/browser_state.h"
#include "core/command.h"
#include "store/store.h"
#include "store/store_commands.h"
#include "support/fake_shell.h"
#include "temp_dir.h"
#include "fake_tab_operations.h"
#include "unit/browser/fake_view_host.h"

namespace tov {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

std::string session_of(const std::vector<std::vector<std::string>>& windows) {
  SessionFile file;
  for (const auto& urls : windows) {
    SessionWindow window;
    for (const auto& url : urls) window.tabs.push_back(SessionTab{url, "Title of " + url});
    file.windows.push_back(window);
  }
  return session_file_json(file);
}

std::vector<std::vector<std::string>> urls_of(const std::filesystem::path& file) {
  auto parsed = parse_session_file(read_text(file));
  EXPECT_TRUE(parsed.ok()) << file;
  std::vector<std::vector<std::string>> out;
  if (!parsed) return out;
  for (const auto& window : parsed->windows) {
    out.emplace_back();
    for (const auto& tab : window.tabs) out.back().push_back(tab.url);
  }
  return out;
}

class CrashedSessionTest : public ::testing::Test {
 protected:
  std::filesystem::path session() const { return m_dir / "session.json"; }
  std::filesystem::path kept() const { return m_dir / "crashed-session.json"; }
  TempDir m_dir;
};

TEST_F(CrashedSessionTest, KeepsTheWindowsWithTabsAfterThoseOfAnEarlierCrash) {
  write_text(session(), session_of({{"https://a.example/", "https://b.example/"}, {}}));
  keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()),
            (std::vector<std::vector<std::string>>{{"https://a.example/", "https://b.example/"}}));
  EXPECT_NE(read_text(kept()).find("Title of https://b.example/"), std::string::npos);

  // Another crash before the kept tabs were used or dismissed: both sets are kept.
  write_text(session(), session_of({{"https://c.example/"}, {"https://d.example/"}}));
  keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()),
            (std::vector<std::vector<std::string>>{{"https://a.example/", "https://b.example/"},
                                                   {"https://c.example/"},
                                                   {"https://d.example/"}}));
}

TEST_F(CrashedSessionTest, NothingToKeepLeavesTheKeptFileAlone) {
  keep_crashed_session(session());  // no session at all
  EXPECT_FALSE(std::filesystem::exists(kept()));
  write_text(session(), "not json");
  keep_crashed_session(session());
  EXPECT_FALSE(std::filesystem::exists(kept()));

  write_text(kept(), session_of({{"https://a.example/"}}));
  write_text(session(), R"({"windows":[{"tabs":[]}]})");
  keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{{"https://a.example/"}}));
}

TEST_F(CrashedSessionTest, AnUnreadableKeptFileIsCopiedBeforeItIsReplaced) {
  write_text(kept(), "{broken");
  write_text(session(), session_of({{"https://a.example/"}}));
  keep_crashed_session(session());
  EXPECT_EQ(read_text(m_dir / "crashed-session.json.corrupt"), "{broken");
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{{"https://a.example/"}}));
}

TEST_F(CrashedSessionTest, ACrashBeforeTheFirstSaveDoesNotKeepTheSameSessionAgain) {
  write_text(session(), session_of({{"tovrelin//newtab", "https://a.example/"}}));
  // Kept at the start after the crash; that start dies before its first save replaces the
  // session, so the next start finds the same session and keeps it again, and again.
  for (int start = 0; start < 3; ++start) keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()),
            (std::vector<std::vector<std::string>>{{"tovrelin//newtab", "https://a.example/"}}));
}

TEST_F(CrashedSessionTest, WindowsAlikeInOneSessionAreEachKept) {
  const std::vector<std::string> alike = {"https://a.example/", "tovrelin//downloads",
                                          "tovrelin//downloads", "tovrelin//downloads"};
  write_text(kept(), session_of({alike}));
  // The same window twice in the crashed session, and once in the earlier kept file.
  write_text(session(), session_of({alike, alike}));
  keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{alike, alike}));
  auto windows = read_crashed_session(kept());
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 2u);
  EXPECT_EQ((*windows)[1].size(), 4u);
}

TEST_F(CrashedSessionTest, OnlyWindowsThatHeldAWebPageAreKept) {
  write_text(kept(), session_of({{"https://a.example/"}}));
  // A run that crashed while the banner waited: its lone New Tab, a window of internal pages
  // and a window with a page among them.
  write_text(session(), session_of({{"tovrelin//newtab"},
                                    {"tovrelin//settings", "tovrelin//history"},
                                    {"tovrelin//newtab", "https://b.example/"}}));
  keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()),
            (std::vector<std::vector<std::string>>{{"https://a.example/"},
                                                   {"tovrelin//newtab", "https://b.example/"}}));

  std::filesystem::remove(kept());
  write_text(session(), session_of({{"tovrelin//newtab"}}));
  keep_crashed_session(session());
  EXPECT_FALSE(std::filesystem::exists(kept()));
}

TEST_F(CrashedSessionTest, TheSingleWindowFormIsKeptAsAWindow) {
  write_text(session(), R"({"windows":[],"tabs":[{"url":"https://a.example/"}]})");
  keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{{"https://a.example/"}}));
}

TEST_F(CrashedSessionTest, ReadingGivesTheTabsEachWindowWouldReopen) {
  EXPECT_FALSE(read_crashed_session(kept()));
  write_text(
      kept(),
      R"({"windows":[{"tabs":[{"url":""}]},{"tabs":[{"url":"https://a.example/","title":"A","pinned":true},{"url":"https://a.example/"},{"url":"https://b.example/","active":true}]}]})");
  auto windows = read_crashed_session(kept());
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 1u);  // the window left without a tab is dropped
  ASSERT_EQ((*windows)[0].size(), 3u);
  EXPECT_EQ((*windows)[0][0].title, "A");
  EXPECT_TRUE((*windows)[0][0].pinned);
  EXPECT_EQ((*windows)[0][1].url, "https://a.example/");
  EXPECT_EQ((*windows)[0][2].url, "https://b.example/");
  write_text(kept(), R"({"windows":[{"tabs":[{"url":"   "}]}]})");
  EXPECT_FALSE(read_crashed_session(kept()));
}

TEST_F(CrashedSessionTest, TheFirstSaveOfTheRunKeepsTheSessionAsideFirstAndOnce) {
  write_text(session(), session_of({{"https://crashed.example/"}}));
  before_next_session_write([file = session()] { keep_crashed_session(file); });
  browser::BrowserState state;
  state.windows.with([](auto& windows) {
    browser::Tab tab;
    tab.id = tab.label = "tab-1";
    tab.url = "tovrelin//newtab";
    tab.target = browser::InternalTarget{browser::InternalRoute::NewTab};
    browser::window_record(windows, "main").tabs.push_back(tab);
  });
  save_session_to(state, session());
  EXPECT_EQ(urls_of(session()), (std::vector<std::vector<std::string>>{{"tovrelin//newtab"}}));
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{{"https://crashed.example/"}}));
  // Done once: neither a later save nor the writer's own turn keeps this run's tabs too.
  save_session_to(state, session());
  run_step_before_session_write();
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{{"https://crashed.example/"}}));
}

// The commands of the crash banner, asked from windows of every kind.
class CrashedSessionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    register_crashed_session_commands(m_table);
    auto state = std::make_shared<browser::BrowserState>();
    state->window_manager.with([&](browser::WindowManager& manager) {
      manager.register_main_window(data_dir());
      manager.profiles.push_back({browser::ProfileId{"work"}, data_dir() / "profiles" / "work"});
      auto open = [&](const char* profile, browser::WindowKind kind) {
        browser::WindowRequest request{browser::ProfileId{profile}, std::nullopt, std::nullopt,
                                       browser::ChromeStyle::Full, kind};
        auto reservation = manager.reserve_window(request);
        EXPECT_TRUE(reservation);
        manager.add_entry(request, *reservation);
        return reservation->label;
      };
      m_normal = open("default", browser::WindowKind::Normal);
      m_private = open("default", browser::WindowKind::Incognito);
      m_popup = open("default", browser::WindowKind::Popup);
      m_other_profile = open("work", browser::WindowKind::Normal);
    });
    m_app.manage(state);
    // Windows that could take the tabs, so a reopening that is let through shows as one.
    auto host = std::make_shared<browser::testing::FakeViewHost>();
    for (const auto& label : {std::string("main"), m_normal, m_private, m_popup, m_other_profile}) {
      host->windows[label] = {};
    }
    m_app.manage<browser::TabViewHost>(host);
    write_text(kept(), session_of({{"https://a.example/", "https://b.example/"}}));
  }
  void TearDown() override {
    if (m_old) {
      setenv("XDG_DATA_HOME", m_old->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  std::filesystem::path data_dir() const { return m_dir.path() / config::app_id(); }
  std::filesystem::path kept() const { return data_dir() / "crashed-session.json"; }

  Json call(const std::string& name, const std::string& window) {
    const CommandEntry* entry = m_table.find(name);
    EXPECT_TRUE(entry) << name;
    if (!entry) return Json();
    auto answer = entry->handler(Call{m_app, name, Json::object(), false, Caller{window, window}});
    EXPECT_TRUE(answer.ok()) << name;
    return answer.ok() ? *answer : Json();
  }
  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& e : m_app.take_events()) names.push_back(e.target + ":" + e.event);
    return names;
  }

  TempDir m_dir;
  std::optional<std::string> m_old;
  testing::ShellFakeApp m_app;
  CommandTable m_table;
  std::string m_normal, m_private, m_popup, m_other_profile;
};

TEST_F(CrashedSessionCommandsTest, OnlyOrdinaryWindowsOfTheDefaultProfileAreOfferedTheKeptTabs) {
  for (const std::string& window : {std::string("main"), m_normal}) {
    EXPECT_EQ(call("crashed_session", window), Json::parse(R"({"windows":1,"tabs":2})")) << window;
  }
  for (const std::string& window : {m_private, m_popup, m_other_profile, std::string("gone")}) {
    EXPECT_TRUE(call("crashed_session", window).is_null()) << window;
    // Neither taken into such a window nor let go from it.
    EXPECT_EQ(call("restore_crashed_session", window), Json(false)) << window;
    call("discard_crashed_session", window);
    EXPECT_TRUE(std::filesystem::exists(kept())) << window;
  }
  EXPECT_TRUE(events().empty());
}

// What the crash banner may say: tabs reopened only where they are, and only until the history
// goes; a private window keeps nothing.
TEST_F(CrashedSessionCommandsTest, OnlyOrdinaryWindowsAreToldTheCrashedTabsAreOpenAgain) {
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(false));  // not known: not said
  auto reopened = std::make_shared<CrashedTabsReopened>(true);
  m_app.manage(reopened);
  EXPECT_TRUE(reopened->restored(SessionReopening{}));
  for (const std::string& window : {std::string("main"), m_normal}) {
    EXPECT_EQ(call("crashed_tabs_reopened", window), Json(true)) << window;
  }
  for (const std::string& window : {m_private, m_popup, m_other_profile, std::string("gone")}) {
    EXPECT_EQ(call("crashed_tabs_reopened", window), Json(false)) << window;
  }
  EXPECT_TRUE(reopened->forget());
  EXPECT_FALSE(reopened->forget());
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(false));
}

// The start after a crash says the tabs are open again only once the restore told that every
// one came back, and only once.
TEST_F(CrashedSessionCommandsTest, TheBannerSpeaksOfReopenedTabsOnceEveryOneCameBack) {
  std::filesystem::remove(kept());
  m_app.manage(std::make_shared<CrashedTabsReopened>(true));
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(false));  // not known yet
  crashed_session_reopened(m_app, SessionReopening{});
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(true));
  EXPECT_EQ(events(), std::vector<std::string>{":crashed-session-changed"});
  crashed_session_reopened(
      m_app, SessionReopening{SessionFile{{SessionWindow{{SessionTab{"https://late.example/"}}}}}});
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(true));
  EXPECT_FALSE(std::filesystem::exists(kept()));
  EXPECT_TRUE(events().empty());
}

// What did not come back is kept and offered, not said to be open again.
TEST_F(CrashedSessionCommandsTest, TabsThatDidNotComeBackAreOfferedInstead) {
  std::filesystem::remove(kept());
  m_app.manage(std::make_shared<CrashedTabsReopened>(true));
  SessionWindow missing{{SessionTab{"tovrelin//downloads"}, SessionTab{"tovrelin//downloads"}}};
  crashed_session_reopened(m_app, SessionReopening{SessionFile{{missing}}});
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(false));
  EXPECT_EQ(call("crashed_session", "main"), Json::parse(R"({"windows":1,"tabs":2})"));
  EXPECT_EQ(events(), std::vector<std::string>{":crashed-session-changed"});
}

// After a clean end, or once the history went with the crashed run's pages, nothing is told or
// kept.
TEST_F(CrashedSessionCommandsTest, NothingIsToldAfterACleanEndOrOnceTheHistoryWent) {
  std::filesystem::remove(kept());
  CrashedTabsReopened forgotten(true);
  EXPECT_FALSE(forgotten.forget());  // nothing had been said yet
  EXPECT_FALSE(forgotten.restored(SessionReopening{}));
  EXPECT_FALSE(forgotten.reopened());

  m_app.manage(std::make_shared<CrashedTabsReopened>(false));
  crashed_session_reopened(
      m_app, SessionReopening{SessionFile{{SessionWindow{{SessionTab{"https://a.example/"}}}}}});
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(false));
  EXPECT_FALSE(std::filesystem::exists(kept()));
  EXPECT_TRUE(events().empty());
}

// A window the restore opened counts once it has claimed its tabs, and only with every one of
// them made; a claim may come before the restore's word, which names the window. Other windows'
// claims count for nothing, and once settled nothing changes it.
TEST(CrashedTabsReopenedTest, AWindowTheRestoreOpenedCountsOnceItsTabsAreBack) {
  const SessionWindow none;
  const SessionWindow lost{{SessionTab{"https://lost.example/"}}};
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, SessionWindow>> early;  // ahead of the restore's word
    std::vector<std::pair<std::string, SessionWindow>> claims;
    std::optional<bool> every_tab_back;  // none: not settled
  };
  const Case cases[] = {
      {"both windows claim every tab", {}, {{"window-7", none}, {"window-2", none}, {"window-3", none}}, true},
      {"one window is still to claim", {}, {{"window-2", none}}, std::nullopt},
      {"a tab of a window could not be made", {}, {{"window-2", lost}, {"window-3", none}}, false},
      {"a window claimed before the word", {{"window-2", none}}, {{"window-3", none}}, true},
      {"a window claimed before the word and lost a tab", {{"window-2", lost}}, {{"window-3", none}}, false},
  };
  for (const auto& c : cases) {
    CrashedTabsReopened reopened(true);
    for (const auto& [window, not_made] : c.early) EXPECT_FALSE(reopened.claimed(window, not_made)) << c.name;
    SessionReopening reopening;
    reopening.opened = {"window-2", "window-3"};
    std::optional<CrashedTabsSettled> settled = reopened.restored(reopening);
    EXPECT_FALSE(settled) << c.name;
    EXPECT_FALSE(reopened.reopened()) << c.name;
    for (const auto& [window, not_made] : c.claims) {
      if (auto now = reopened.claimed(window, not_made)) {
        EXPECT_FALSE(settled) << c.name << ": settled twice";
        settled = now;
      }
    }
    ASSERT_EQ(settled.has_value(), c.every_tab_back.has_value()) << c.name;
    EXPECT_EQ(reopened.reopened(), c.every_tab_back.value_or(false)) << c.name;
    if (!settled) continue;
    EXPECT_EQ(settled->every_tab_back, *c.every_tab_back) << c.name;
    // What did not come back is what the banner offers.
    EXPECT_EQ(settled->not_back.windows.size(), *c.every_tab_back ? 0u : 1u) << c.name;
    // Once settled, a further claim changes nothing.
    EXPECT_FALSE(reopened.claimed("window-3", lost)) << c.name;
    EXPECT_EQ(reopened.reopened(), *c.every_tab_back) << c.name;
  }
}

// Stored tabs the restore left out (their address gives no tab) are not back, though there is
// nothing of them to offer; a restore that never told, the session being unreadable, says no.
TEST(CrashedTabsReopenedTest, TabsLeftOutOrASessionNeverReadAreNotBack) {
  CrashedTabsReopened left_out(true);
  SessionReopening reopening;
  reopening.left_out = 1;
  auto settled = left_out.restored(reopening);
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->every_tab_back);
  EXPECT_TRUE(settled->not_back.windows.empty());
  EXPECT_FALSE(left_out.reopened());

  CrashedTabsReopened unread(true);
  EXPECT_FALSE(unread.claimed("window-2", SessionWindow{}));
  unread.attempt_over();
  EXPECT_FALSE(unread.restored(SessionReopening{}));
  EXPECT_FALSE(unread.reopened());
}

// The start's restore as the browser wires it: after a crash, the banner says the tabs are back
// only once the window the restore opened for the crashed run's second window has its tabs.
TEST_F(CrashedSessionCommandsTest, TheStartsRestoreSaysTheTabsAreBackOnceEveryWindowHasThem) {
  std::filesystem::remove(kept());
  m_app.manage(store::Store::load(data_dir()));
  m_app.manage(std::make_shared<CrashedTabsReopened>(true));
  write_text(data_dir() / "session.json",
             session_of({{"https://a.example/"}, {"https://b.example/", "https://c.example/"}}));
  restore_attempted() = false;
  auto& state = m_app.state<browser::BrowserState>();
  testing::FakeTabOperations ops(state);
  const RestoreSources sources = window_restore_sources(m_app);
  EXPECT_EQ(restore_session(state, ops, "main", sources), RestoreOutcome::Restored);
  ASSERT_NE(std::find(ops.calls.begin(), ops.calls.end(), "open window-2"), ops.calls.end());
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(false));  // the second window is not back
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(restore_session(state, ops, "window-2", sources), RestoreOutcome::Staged);
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(true));
  EXPECT_EQ(events(), std::vector<std::string>{":crashed-session-changed"});
  EXPECT_FALSE(std::filesystem::exists(kept()));
  restore_attempted() = false;
}

// The tabs a restored window could not make are kept and offered once every window has told.
TEST_F(CrashedSessionCommandsTest, TabsAWindowTheRestoreOpenedCouldNotMakeAreOffered) {
  std::filesystem::remove(kept());
  m_app.manage(std::make_shared<CrashedTabsReopened>(true));
  SessionReopening reopening;
  reopening.opened = {m_normal};
  crashed_session_reopened(m_app, reopening);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(call("crashed_session", "main").is_null());
  crashed_window_claimed(m_app, m_normal, SessionWindow{{SessionTab{"tovrelin//downloads"}}});
  EXPECT_EQ(call("crashed_tabs_reopened", "main"), Json(false));
  EXPECT_EQ(call("crashed_session", "main"), Json::parse(R"({"windows":1,"tabs":1})"));
  EXPECT_EQ(events(), std::vector<std::string>{":crashed-session-changed"});
}

TEST_F(CrashedSessionCommandsTest, LettingTheKeptTabsGoInOneWindowTellsEveryWindow) {
  call("discard_crashed_session", m_normal);
  EXPECT_FALSE(std::filesystem::exists(kept()));
  EXPECT_EQ(events(), std::vector<std::string>{":crashed-session-changed"});
  EXPECT_TRUE(call("crashed_session", "main").is_null());
  call("discard_crashed_session", "main");  // nothing left to let go
  EXPECT_TRUE(events().empty());
}

// The banner answered before the writer kept this crash's tabs: the keeping runs first, so the
// answer covers them too and nothing of the crash is lost or comes back afterwards.
class PendingKeepTest : public CrashedSessionCommandsTest {
 protected:
  void SetUp() override {
    CrashedSessionCommandsTest::SetUp();
    m_app.manage(store::Store::load(data_dir()));  // reopened tabs are visits
    const std::filesystem::path session = data_dir() / "session.json";
    write_text(session, session_of({{"https://this-crash.example/"}}));
    before_next_session_write([session] { keep_crashed_session(session); });
  }
  void TearDown() override {
    before_next_session_write(nullptr);
    CrashedSessionCommandsTest::TearDown();
  }
  // The addresses of the tabs of every window, and of those a new window opens with.
  std::vector<std::string> opened_urls() {
    std::vector<std::string> urls;
    auto& state = m_app.state<browser::BrowserState>();
    state.windows.with([&](auto& windows) {
      for (const auto& window : windows) {
        for (const auto& tab : window.tabs) urls.push_back(tab.url);
      }
    });
    state.start_tabs.with([&](auto& queue) {
      for (const auto& [label, tabs] : queue) {
        for (const auto& tab : tabs) urls.push_back(tab.url);
      }
    });
    std::sort(urls.begin(), urls.end());
    return urls;
  }
};

TEST_F(PendingKeepTest, TheOfferCountsThisCrashsTabs) {
  EXPECT_EQ(call("crashed_session", "main"), Json::parse(R"({"windows":2,"tabs":3})"));
}

TEST_F(PendingKeepTest, RestoringReopensThisCrashsTabsToo) {
  EXPECT_EQ(call("restore_crashed_session", "main"), Json(true));
  EXPECT_EQ(opened_urls(), (std::vector<std::string>{"https://a.example/", "https://b.example/",
                                                     "https://this-crash.example/"}));
  run_step_before_session_write();  // the writer's own turn comes later and finds nothing to do
  EXPECT_FALSE(std::filesystem::exists(kept()));
}

TEST_F(PendingKeepTest, TabsLetGoDoNotComeBack) {
  call("discard_crashed_session", "main");
  run_step_before_session_write();
  EXPECT_FALSE(std::filesystem::exists(kept()));
  EXPECT_TRUE(call("crashed_session", "main").is_null());
}

// A start whose previous run ended as the case says, with the case's startup setting.
struct StartCase {
  const char* outcome;
  const char* startup;
  bool kept;
};

class CrashedStartTest : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    m_app.manage(std::make_shared<browser::BrowserState>());
    auto host = std::make_shared<browser::testing::FakeViewHost>();
    host->windows["main"] = {};
    m_app.manage<browser::TabViewHost>(host);
  }
  void TearDown() override {
    if (m_old) {
      setenv("XDG_DATA_HOME", m_old->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  std::filesystem::path data_dir() const { return m_dir.path() / config::app_id(); }

  TempDir m_dir;
  std::optional<std::string> m_old;
  testing::ShellFakeApp m_app;
};

TEST_P(CrashedStartTest, TheSessionIsKeptAsideOnlyWhenThisStartDoesNotReopenIt) {
  const StartCase& c = GetParam();
  write_text(data_dir() / "settings.json",
             std::string(R"({"bui_complete":true,"startup":")") + c.startup + R"("})");
  write_text(data_dir() / "run.json", std::string(R"({"outcome":")") + c.outcome + R"("})");
  write_text(data_dir() / "session.json", session_of({{"https://crashed.example/"}}));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(app_setup(m_app));
  ::testing::internal::GetCapturedStderr();
  m_app.state<DeferredWriter>().flush();
  EXPECT_EQ(std::filesystem::exists(data_dir() / "crashed-session.json"), c.kept);
  if (c.kept) {
    EXPECT_EQ(urls_of(data_dir() / "crashed-session.json"),
              (std::vector<std::vector<std::string>>{{"https://crashed.example/"}}));
  }
  if (std::string(c.startup) == "newTab") {
    // This start's new-tab page is the session now.
    EXPECT_EQ(urls_of(data_dir() / "session.json"),
              (std::vector<std::vector<std::string>>{{"tovrelin//newtab"}}));
  }
}

// The kept tabs were offered during the run that kept them: a clean end or a clear of the
// history lets them go, whether or not the banner was answered.
class CrashedEndTest : public CrashedStartTest {
 protected:
  // Starts after a crash with the new-tab setting, so the crashed tabs are kept aside, then
  // ends the offer as `end` does; whether the kept file is there afterwards.
  template <typename End>
  bool kept_after(End end) {
    write_text(data_dir() / "settings.json", R"({"bui_complete":true,"startup":"newTab"})");
    write_text(data_dir() / "run.json", R"({"outcome":"unclean"})");
    write_text(data_dir() / "session.json", session_of({{"https://crashed.example/"}}));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(app_setup(m_app));
    ::testing::internal::GetCapturedStderr();
    m_app.state<DeferredWriter>().flush();
    EXPECT_TRUE(std::filesystem::exists(data_dir() / "crashed-session.json"));
    end();
    m_app.state<DeferredWriter>().flush();
    return std::filesystem::exists(data_dir() / "crashed-session.json");
  }
  int changed_events() {
    int count = 0;
    for (const auto& e : m_app.take_events()) count += e.event == kCrashedSessionChangedEvent;
    return count;
  }
  void clear(const std::string& command, Json args) {
    CommandTable table;
    store::register_history_commands(table);
    auto answer = table.find(command)->handler(Call{m_app, command, std::move(args)});
    EXPECT_TRUE(answer.ok()) << command;
  }
};

TEST_F(CrashedEndTest, TheKeptTabsGoAtTheCleanEnd) {
  EXPECT_FALSE(kept_after([&] {
    on_run_event(m_app, RunEvent{RunEventKind::ExitRequested, std::nullopt});
  }));
}

TEST_F(CrashedEndTest, TheKeptTabsGoWithTheWholeHistory) {
  EXPECT_FALSE(kept_after([&] { clear("clear_history", Json::object()); }));
  // The windows that offered them are told, so their banners stop offering them.
  EXPECT_EQ(changed_events(), 1);
}

TEST_F(CrashedEndTest, TheKeptTabsGoWithTheRecentHistory) {
  EXPECT_FALSE(kept_after([&] { clear("clear_history_since", Json{{"since", 0}}); }));
  EXPECT_EQ(changed_events(), 1);
  // A second clear finds nothing kept: no window is told again.
  clear("clear_history", Json::object());
  m_app.state<DeferredWriter>().flush();
  EXPECT_EQ(changed_events(), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, CrashedStartTest,
                         ::testing::Values(StartCase{"unclean", "newTab", true},
                                           StartCase{"unclean", "restore", false},
                                           StartCase{"clean", "newTab", false}));

}  // namespace
}  // namespace tov
