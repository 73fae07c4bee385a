/*
 * Checks where a window gets its first tabs: from tabs queued for it, from the stored session,
 * from a new tab page, or from none of these because it already has some. The fixture writes a
 * session file into a temporary directory, calls `restore_session` for a window label, and the
 * tests compare the outcome and the resulting strip. When the session is reopened, the asking
 * window takes the first stored window, and the others are opened with queued tabs that a later
 * call with their label claims. The stored session is considered once per run, through flags that
 * outlive a single `BrowserState`, so tests that need a second attempt reset them by hand.
 */
#include "app/restore.h"

#include <gtest/gtest.h>

#include "fake_tab_operations.h"
#include "temp_dir.h"

namespace tov {
namespace {

using browser::BrowserState;
using browser::StartTab;
using testing::FakeTabOperations;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

struct StripTab {
  std::string url;
  bool active = false;
  bool pinned = false;
  bool muted = false;
  bool operator==(const StripTab&) const = default;
};

// Lets a failed comparison print readable tabs instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const StripTab& tab) {
  return out << tab.url << (tab.active ? " active" : "") << (tab.pinned ? " pinned" : "")
             << (tab.muted ? " muted" : "");
}

std::vector<StripTab> strip(BrowserState& state, std::string_view label) {
  std::vector<StripTab> out;
  for (const auto& tab : browser::window_tabs_snapshot(state, label)) {
    out.push_back({tab.url, tab.active, tab.pinned, tab.muted});
  }
  return out;
}

// `extra` is raw JSON placed after the address and must bring its own leading comma: passing
// ,"pinned":true gives {"url":"...","pinned":true}. Nothing is escaped, so the address must not
// contain quotes.
std::string tab_json(const std::string& url, const std::string& extra = "") {
  return R"({"url":")" + url + R"(")" + extra + "}";
}

std::string window_json(const std::vector<std::string>& tabs) {
  std::string out = R"({"tabs":[)";
  for (std::size_t i = 0; i < tabs.size(); ++i) out += (i ? "," : "") + tabs[i];
  return out + "]}";
}

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags are reached through free functions rather than the state, so a value left by one
    // test would change the outcome of the next.
    restore_attempted() = false;
    restore_in_progress() = false;
  }
  void TearDown() override {
    restore_attempted() = false;
    restore_in_progress() = false;
  }

  // Passes only the setting and the file. Tests that watch the callbacks build their own
  // `RestoreSources`.
  RestoreOutcome ready(std::string_view label, bool restore_setting = true) {
    RestoreSources sources{[restore_setting] { return restore_setting; }, m_dir / "session.json"};
    return restore_session(m_state, m_ops, label, sources);
  }
  // Takes one inner list of tab JSON per window: {{t1, t2}, {t3}} becomes
  // {"windows":[{"tabs":[t1,t2]},{"tabs":[t3]}]}. Tabs are pasted in as text, so a test can store
  // a malformed one.
  void store_session(const std::vector<std::vector<std::string>>& windows) {
    std::string text = R"({"windows":[)";
    for (std::size_t i = 0; i < windows.size(); ++i)
      text += (i ? "," : "") + window_json(windows[i]);
    write_text(m_dir / "session.json", text + "]}");
  }

  TempDir m_dir;
  // Must stay above `m_ops`, which is built with a reference to it.
  BrowserState m_state;
  FakeTabOperations m_ops{m_state};
};

TEST_F(RestoreTest, TwoStoredWindowsRestoreHereAndStageTheSecond) {
  store_session(
      {{tab_json("https://a.example/"), tab_json("https://b.example/", R"(,"active":true)"),
        tab_json("https://c.example/")},
       {tab_json("https://d.example/"), tab_json("https://e.example/"),
        tab_json("https://f.example/")}});
  EXPECT_EQ(ready("main"), RestoreOutcome::Restored);
  // The stored active flag is not used: the last restored tab is active.
  EXPECT_EQ(strip(m_state, "main"),
            (std::vector<StripTab>{
                {"https://a.example/"}, {"https://b.example/"}, {"https://c.example/", true}}));
  // The interface is told last, once the strip is complete.
  EXPECT_EQ(m_ops.calls.back(), "emit main");
  ASSERT_NE(std::find(m_ops.calls.begin(), m_ops.calls.end(), "open window-2"), m_ops.calls.end());

  // The label is the one the fake handed out for the second stored window; asking with it claims
  // that window's queue.
  EXPECT_EQ(ready("window-2"), RestoreOutcome::Staged);
  EXPECT_EQ(strip(m_state, "window-2"),
            (std::vector<StripTab>{
                {"https://d.example/"}, {"https://e.example/"}, {"https://f.example/", true}}));
  // A reload of the staged window's interface: its queue was claimed once.
  EXPECT_EQ(ready("window-2"), RestoreOutcome::Existing);
  EXPECT_FALSE(restore_in_progress());
}

// The end of the one attempt at the stored session is told once, after the windows it opened,
// whether it reopened the session or not; a window claiming its queued tabs, or any later one,
// tells nothing.
TEST_F(RestoreTest, TheEndOfTheAttemptIsToldOnceAfterTheWindowsItOpened) {
  for (const bool restores : {true, false}) {
    restore_attempted() = false;
    m_ops.calls.clear();
    store_session({{tab_json("https://a.example/")}, {tab_json("https://b.example/")}});
    std::vector<std::vector<std::string>> told;
    RestoreSources sources{[restores] { return restores; }, m_dir / "session.json"};
    // Copies the calls made up to this moment, so finding "open window-2" in the copy proves that
    // the window was opened before the end was told.
    sources.attempted = [&] { told.push_back(m_ops.calls); };
    // Both rounds share one state. After the first, "main" has tabs and would not start an
    // attempt, so the second round asks from a window without any.
    const std::string first = restores ? "main" : "window-8";
    restore_session(m_state, m_ops, first, sources);
    ASSERT_EQ(told.size(), 1u) << restores;
    const bool opened =
        std::find(told[0].begin(), told[0].end(), "open window-2") != told[0].end();
    EXPECT_EQ(opened, restores);
    if (restores) {
      EXPECT_EQ(restore_session(m_state, m_ops, "window-2", sources), RestoreOutcome::Staged);
    }
    // Arrives after the attempt is used up, so it must not add a second report.
    restore_session(m_state, m_ops, "window-9", sources);
    EXPECT_EQ(told.size(), 1u) << restores;
  }
}

TEST_F(RestoreTest, QueuedTabsComeFirstAndLeaveTheOnceOnlyFlagAlone) {
  store_session({{tab_json("https://stored.example/")}});
  StartTab first{"https://q1.example/"};
  StartTab second{"https://q2.example/"};
  // Unlike a stored session, a queue has its active flag respected: the middle tab ends up active,
  // not the last.
  second.active = true;
  browser::queue_window_start_tabs(m_state, "window-7",
                                   {first, second, StartTab{"https://q3.example/"}});
  EXPECT_EQ(ready("window-7"), RestoreOutcome::Staged);
  EXPECT_EQ(strip(m_state, "window-7"),
            (std::vector<StripTab>{
                {"https://q1.example/"}, {"https://q2.example/", true}, {"https://q3.example/"}}));
  // Claiming a queue does not count as the attempt at the stored session, so "main" can still
  // restore it below.
  EXPECT_FALSE(restore_attempted());
  EXPECT_EQ(ready("main"), RestoreOutcome::Restored);
}

TEST_F(RestoreTest, NewTabSettingGivesAFreshPageAndUsesUpTheOnlyAttempt) {
  store_session({{tab_json("https://a.example/")}});
  EXPECT_EQ(ready("main", false), RestoreOutcome::Fresh);
  EXPECT_EQ(strip(m_state, "main"), (std::vector<StripTab>{{"tovrelin//newtab", true}}));
  // Changing the setting later in the run has no effect: the session is considered once.
  EXPECT_EQ(ready("window-3", true), RestoreOutcome::Fresh);
  // "main" still has its new tab page from the first call, and a window with tabs is left as it
  // is.
  EXPECT_EQ(ready("main", true), RestoreOutcome::Existing);
  EXPECT_EQ(strip(m_state, "main").size(), 1u);
}

TEST_F(RestoreTest, MissingOrUnreadableFileFallsBack) {
  // No session file has been written at this point.
  EXPECT_EQ(ready("main"), RestoreOutcome::Fresh);
  EXPECT_FALSE(restore_in_progress());

  // Allows a second attempt, without which the file written next would not be looked at.
  restore_attempted() = false;
  // One entry without a url spoils the whole file: the valid a.example tab beside it is not
  // restored either. An empty url is different and only drops its own tab.
  store_session({{tab_json("https://a.example/"), R"({"title":"no url"})"}});
  EXPECT_EQ(ready("window-2"), RestoreOutcome::Fresh);
  EXPECT_EQ(strip(m_state, "window-2"), (std::vector<StripTab>{{"tovrelin//newtab", true}}));
  EXPECT_FALSE(restore_in_progress());
}

TEST_F(RestoreTest, ARestoreAlreadyRunningIsNotJoined) {
  store_session({{tab_json("https://a.example/")}});
  // Stands for a restore begun elsewhere. The call must neither wait for it nor reset its flag.
  restore_in_progress() = true;
  EXPECT_EQ(ready("main"), RestoreOutcome::Fresh);
  EXPECT_TRUE(restore_in_progress());  // not ours to clear
}

TEST_F(RestoreTest, SingleWindowFormIsUsedWhenNoWindowHasTabs) {
  // The only listed window has a single tab with an empty address, so it has nothing to reopen and
  // the top-level `tabs` list is used instead.
  write_text(
      m_dir / "session.json",
      R"({"windows":[{"tabs":[{"url":""}]}],"tabs":[{"url":"https://a.example/"},{"url":"https://b.example/"}]})");
  EXPECT_EQ(ready("main"), RestoreOutcome::Restored);
  EXPECT_EQ(strip(m_state, "main"),
            (std::vector<StripTab>{{"https://a.example/"}, {"https://b.example/", true}}));
}

TEST_F(RestoreTest, PinnedTabsMoveFirstAndMuteFollowsTheCreatedTab) {
  // The muted tab shares its address with an earlier one, and the resolver rewrites it.
  store_session(
      {{tab_json("https://a.example/"), tab_json("https://b.example/", R"(,"pinned":true)"),
        tab_json("a.example", R"(,"muted":true,"title":"Muted")")}});
  // Stored order is a, b (pinned), a (muted), and the strip becomes b, a, a. The last stored tab
  // is still the active one after the pinned tab moves ahead.
  EXPECT_EQ(ready("main"), RestoreOutcome::Restored);
  EXPECT_EQ(strip(m_state, "main"),
            (std::vector<StripTab>{{"https://b.example/", false, true},
                                   {"https://a.example/"},
                                   {"https://a.example/", true, false, true}}));
  // Mute has to follow the tab that was made, not its address or stored position. Both a.example
  // tabs resolve to the same url, so a lookup by address could mute the first; the third tab made
  // is the one expected here.
  EXPECT_EQ(m_ops.muted_views, std::vector<std::string>{"view-tab-3=true"});
  EXPECT_EQ(browser::window_tabs_snapshot(m_state, "main")[2].title, "Muted");
}

TEST_F(RestoreTest, SavesDuringTheRestoreLeaveTheStoredSession) {
  store_session({{tab_json("https://a.example/"), tab_json("https://b.example/")}});
  const std::string stored = read_text(m_dir / "session.json");
  // Points the fake's saves at the file being restored, so activating a tab during the restore
  // tries to overwrite it.
  m_ops.session_file = m_dir / "session.json";
  EXPECT_EQ(ready("main"), RestoreOutcome::Restored);
  // Byte equality shows that a half-restored strip did not replace the stored session.
  EXPECT_EQ(read_text(m_dir / "session.json"), stored);
}

TEST_F(RestoreTest, FailedCreationsAreDroppedAndTheRestGoesOn) {
  store_session({{tab_json("https://a.example/"), tab_json("https://b.example/")}});
  m_ops.failing = {"https://a.example/"};
  EXPECT_EQ(ready("main"), RestoreOutcome::Restored);
  // The active tab is chosen among those that were made.
  EXPECT_EQ(strip(m_state, "main"), (std::vector<StripTab>{{"https://b.example/", true}}));
}

TEST(StartTabsFromSession, DropsUnusableAddressesOnly) {
  auto urls = [](const std::vector<StartTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& tab : tabs) out.push_back(tab.url);
    return out;
  };
  const std::string a = "https://a.example/", b = "https://b.example/";
  // Eight entries go in and five come out: the empty, blank and two-word addresses are dropped,
  // while repeated ones and the internal page stay in order.
  std::vector<SessionTab> stored = {{a},  {a},     {b},           {a},
                                    {""}, {"   "}, {"two words"}, {"tovrelin://settings"}};
  // Set so that the check below can show the flag being cleared.
  stored[0].active = true;
  auto kept = start_tabs_from_session(stored);
  // Tabs with the same address, side by side or not, are each a tab of their own.
  EXPECT_EQ(urls(kept), (std::vector<std::string>{a, a, b, a, "tovrelin://settings"}));
  for (const auto& tab : kept) EXPECT_FALSE(tab.active);

  // However many tabs a window held, each one is kept.
  std::vector<SessionTab> many;
  for (int i = 0; i < 150; ++i) many.push_back({"https://x.example/" + std::to_string(i)});
  kept = start_tabs_from_session(many);
  ASSERT_EQ(kept.size(), 150u);
  // Numbering starts at 0, so 149 at the end shows that both the count and the order survived.
  EXPECT_EQ(kept.back().url, "https://x.example/149");
}

// Three Downloads tabs side by side among many, in the window the restore fills and in one it
// opens: every one comes back, and the restore says nothing was left behind.
TEST_F(RestoreTest, TabsAlikeComeBackEachOne) {
  std::vector<std::string> window;
  for (int i = 0; i < 38; ++i) {
    window.push_back(tab_json("https://x.example/" + std::to_string(i)));
    // The three equal tabs follow address 20 and take positions 21 to 23. Address 21 therefore
    // lands at position 24, and the window holds 38 + 3 = 41 tabs.
    if (i == 20) {
      for (int n = 0; n < 3; ++n) window.push_back(tab_json("tovrelin//downloads"));
    }
  }
  store_session({window, {tab_json("tovrelin//downloads"), tab_json("tovrelin//downloads")}});
  std::vector<SessionReopening> told;
  std::vector<std::pair<std::string, SessionWindow>> claims;
  RestoreSources sources{[] { return true; }, m_dir / "session.json",
                         [&](const SessionReopening& reopening) { told.push_back(reopening); },
                         [&](std::string_view label, const SessionWindow& not_made) {
                           claims.emplace_back(label, not_made);
                         }};
  EXPECT_EQ(restore_session(m_state, m_ops, "main", sources), RestoreOutcome::Restored);
  EXPECT_EQ(restore_session(m_state, m_ops, "window-2", sources), RestoreOutcome::Staged);

  const auto main_tabs = strip(m_state, "main");
  ASSERT_EQ(main_tabs.size(), 41u);
  for (int i = 21; i < 24; ++i) EXPECT_EQ(main_tabs[i].url, "tovrelin//downloads") << i;
  EXPECT_EQ(main_tabs[24].url, "https://x.example/21");
  EXPECT_EQ(strip(m_state, "window-2"),
            (std::vector<StripTab>{{"tovrelin//downloads"}, {"tovrelin//downloads", true}}));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].not_reopened.windows.empty());
  EXPECT_EQ(told[0].left_out, 0u);
  // The second window's tabs come back with its claim.
  EXPECT_EQ(told[0].opened, std::vector<std::string>{"window-2"});
  // The claim is reported even though every tab was made; the empty tab list is what says so.
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].first, "window-2");
  EXPECT_TRUE(claims[0].second.tabs.empty());
}

// What could not be made is told, by window, so it is not said to be open again.
TEST_F(RestoreTest, TheTabsThatDidNotComeBackAreTold) {
  store_session({{tab_json("https://a.example/"), tab_json("https://b.example/"),
                  tab_json("https://b.example/", R"(,"title":"B again")")},
                 {tab_json("https://c.example/")}});
  // Fails both b.example tabs, since they share the address. With `windows_fail` as well, the
  // second stored window is lost whole.
  m_ops.failing = {"https://b.example/"};
  m_ops.windows_fail = true;
  std::vector<SessionReopening> told;
  RestoreSources sources{[] { return true; }, m_dir / "session.json",
                         [&](const SessionReopening& reopening) { told.push_back(reopening); }};
  EXPECT_EQ(restore_session(m_state, m_ops, "main", sources), RestoreOutcome::Restored);
  EXPECT_EQ(strip(m_state, "main"), (std::vector<StripTab>{{"https://a.example/", true}}));
  ASSERT_EQ(told.size(), 1u);
  const SessionFile& left = told[0].not_reopened;
  ASSERT_EQ(left.windows.size(), 2u);
  // Each lost tab is listed on its own, and the title tells the second b.example entry from the
  // first.
  ASSERT_EQ(left.windows[0].tabs.size(), 2u);
  EXPECT_EQ(left.windows[0].tabs[1].title, "B again");
  ASSERT_EQ(left.windows[1].tabs.size(), 1u);
  EXPECT_EQ(left.windows[1].tabs[0].url, "https://c.example/");
  EXPECT_TRUE(told[0].opened.empty());

  // A session that could not be read tells nothing: nothing is known of its tabs.
  restore_attempted() = false;
  write_text(m_dir / "session.json", "{broken");
  // Uses a new label because "main" already has a tab and would answer `Existing`.
  EXPECT_EQ(restore_session(m_state, m_ops, "window-3", sources), RestoreOutcome::Fresh);
  EXPECT_EQ(told.size(), 1u);
}

// Stored tabs whose address gives no tab are left out and counted; a window the restore opened
// tells, when it claims its tabs, those it could not make.
TEST_F(RestoreTest, TabsLeftOutAreCountedAndAClaimTellsWhatItCouldNotMake) {
  store_session({{tab_json("https://a.example/"), tab_json(""), tab_json("two words")},
                 {tab_json("https://c.example/"), tab_json("https://d.example/")},
                 {tab_json("   ")}});
  std::vector<SessionReopening> told;
  std::vector<std::pair<std::string, SessionWindow>> claims;
  RestoreSources sources{[] { return true; }, m_dir / "session.json",
                         [&](const SessionReopening& reopening) { told.push_back(reopening); },
                         [&](std::string_view label, const SessionWindow& not_made) {
                           claims.emplace_back(label, not_made);
                         }};
  EXPECT_EQ(restore_session(m_state, m_ops, "main", sources), RestoreOutcome::Restored);
  ASSERT_EQ(told.size(), 1u);
  // The empty and two-word addresses of the first window and the blank one of the third: 2 + 1 =
  // 3. The third window has nothing else, so it is not opened.
  EXPECT_EQ(told[0].left_out, 3u);
  // Addresses that give no tab are only counted. This list is for usable tabs that could not be
  // made.
  EXPECT_TRUE(told[0].not_reopened.windows.empty());
  EXPECT_EQ(told[0].opened, std::vector<std::string>{"window-2"});
  EXPECT_TRUE(claims.empty());

  // Set after the window was opened, so the failure happens during the claim and is told there,
  // not in the report already made.
  m_ops.failing = {"https://d.example/"};
  EXPECT_EQ(restore_session(m_state, m_ops, "window-2", sources), RestoreOutcome::Staged);
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].first, "window-2");
  ASSERT_EQ(claims[0].second.tabs.size(), 1u);
  EXPECT_EQ(claims[0].second.tabs[0].url, "https://d.example/");
}

TEST_F(RestoreTest, EveryStoredTabComesBackAndOnlyTheActiveOneLoads) {
  auto big_window = [](const std::string& host) {
    std::vector<std::string> tabs;
    for (int i = 0; i < 150; ++i) {
      const std::string n = std::to_string(i);
      tabs.push_back(tab_json("https://" + host + "/" + n, R"(,"title":"Page )" + n + R"(")"));
    }
    return tabs;
  };
  store_session({big_window("x.example"), big_window("y.example")});
  m_ops.session_file = m_dir / "session.json";
  EXPECT_EQ(ready("main"), RestoreOutcome::Restored);
  EXPECT_EQ(ready("window-2"), RestoreOutcome::Staged);

  for (const std::string window : {"main", "window-2"}) {
    const auto tabs = browser::window_tabs_snapshot(m_state, window);
    ASSERT_EQ(tabs.size(), 150u) << window;
    for (int i = 0; i < 150; ++i) {
      // Address and title from the session until the page loads.
      EXPECT_EQ(tabs[i].title, "Page " + std::to_string(i));
      EXPECT_FALSE(tabs[i].loading);
      EXPECT_EQ(tabs[i].active, i == 149);
      // Only the last tab, index 149, was activated; the rest wait without a page.
      EXPECT_EQ(tabs[i].sleeping, i != 149) << window << " " << i;
    }
  }
  // One page loaded per window: the active one; no tab was created loaded.
  const auto main_tabs = browser::window_tabs_snapshot(m_state, "main");
  const auto second_tabs = browser::window_tabs_snapshot(m_state, "window-2");
  // Exact equality, so any further page loaded in either window fails the test.
  EXPECT_EQ(m_ops.loaded, (std::set<std::string>{main_tabs.back().label, second_tabs.back().label}));
  // `rfind` with position 0 returns 0 only when the call starts with "create ", which makes this a
  // prefix test.
  for (const auto& call : m_ops.calls) EXPECT_NE(call.rfind("create ", 0), 0u) << call;

  // Showing another tab loads it.
  ASSERT_TRUE(m_ops.activate_tab_in_window(main_tabs[3].id).ok());
  EXPECT_TRUE(m_ops.loaded.count(main_tabs[3].label));

  // The next save keeps every tab, loaded or not, with its stored title.
  const auto saved = parse_session_file(read_text(m_dir / "session.json"));
  ASSERT_TRUE(saved.ok());
  ASSERT_EQ(saved->windows.size(), 2u);
  for (const auto& window : saved->windows) {
    ASSERT_EQ(window.tabs.size(), 150u);
    // This tab was not activated, so its title can only come from the stored session.
    EXPECT_EQ(window.tabs[20].title, "Page 20");
  }
  EXPECT_EQ(saved->windows[0].tabs[149].url, "https://x.example/149");
  EXPECT_EQ(saved->windows[1].tabs[149].url, "https://y.example/149");
}

}  // namespace
}  // namespace tov
