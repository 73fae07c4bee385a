#include "app/crashed_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/session.h"
#include "app/setup.h"
#include "base/build_config.h"
#include "base/deferred_writer.h"
#include "browser/browser_state.h"
#include "store/store.h"
#include "support/fake_shell.h"
#include "temp_dir.h"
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
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{
                                 {"https://a.example/", "https://b.example/"}}));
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

TEST_F(CrashedSessionTest, TheSingleWindowFormIsKeptAsAWindow) {
  write_text(session(), R"({"windows":[],"tabs":[{"url":"https://a.example/"}]})");
  keep_crashed_session(session());
  EXPECT_EQ(urls_of(kept()), (std::vector<std::vector<std::string>>{{"https://a.example/"}}));
}

TEST_F(CrashedSessionTest, ReadingGivesTheTabsEachWindowWouldReopen) {
  EXPECT_FALSE(read_crashed_session(kept()));
  write_text(kept(), R"({"windows":[{"tabs":[{"url":""}]},{"tabs":[{"url":"https://a.example/","title":"A","pinned":true},{"url":"https://a.example/"},{"url":"https://b.example/","active":true}]}]})");
  auto windows = read_crashed_session(kept());
  ASSERT_TRUE(windows);
  ASSERT_EQ(windows->size(), 1u);  // the window left without a tab is dropped
  ASSERT_EQ((*windows)[0].size(), 2u);
  EXPECT_EQ((*windows)[0][0].title, "A");
  EXPECT_TRUE((*windows)[0][0].pinned);
  EXPECT_EQ((*windows)[0][1].url, "https://b.example/");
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
  EXPECT_EQ(urls_of(kept()),
            (std::vector<std::vector<std::string>>{{"https://crashed.example/"}}));
  // Done once: neither a later save nor the writer's own turn keeps this run's tabs too.
  save_session_to(state, session());
  run_step_before_session_write();
  EXPECT_EQ(urls_of(kept()),
            (std::vector<std::vector<std::string>>{{"https://crashed.example/"}}));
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

INSTANTIATE_TEST_SUITE_P(Starts, CrashedStartTest,
                         ::testing::Values(StartCase{"unclean", "newTab", true},
                                           StartCase{"unclean", "restore", false},
                                           StartCase{"clean", "newTab", false}));

}  // namespace
}  // namespace tov
