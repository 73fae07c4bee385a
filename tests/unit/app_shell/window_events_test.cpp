/*
 * Sends window events to on_browser_window_event with a fake app and fake tab operations, then
 * checks the browser state, the saved session file and the permission requests still waiting. The
 * fixture points XDG_DATA_HOME at a temporary folder, so the session file is looked for there and
 * not in the user's own data. The tests of closing build their windows with open(), send the event
 * with destroyed() and compare what is left. The last test leaves events aside and checks which
 * pairs of window and web view pass require_own_interface.
 */
#include "app/window_events.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/session.h"
#include "base/build_config.h"
#include "browser/model/gate.h"
#include "fake_tab_operations.h"
#include "permission_engine/permission_requests.h"
#include "permissions/permission_stores.h"
#include "support/fake_app.h"
#include "temp_dir.h"

namespace tov {
namespace {

using browser::BrowserState;
using browser::WindowKind;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

class WindowEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because the setenv below may invalidate the pointer getenv returned. An
    // unset variable leaves m_old empty, which lets TearDown unset it again rather than set it to
    // an empty string.
    if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    auto manager = state().window_manager.lock();
    manager->register_main_window(m_dir.path());
    // open() only writes a session's id into the window entry and adds no session, so the one the
    // private windows name is put in here.
    manager->sessions.push_back(
        {browser::SessionId{"private"}, browser::ProfileId{"default"}, true});
  }
  void TearDown() override {
    if (m_old) {
      setenv("XDG_DATA_HOME", m_old->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  BrowserState& state() { return m_app.state<BrowserState>(); }
  std::filesystem::path session_file() const {
    return m_dir.path() / config::app_id() / "session.json";
  }
  void open(const std::string& label, WindowKind kind, const std::string& session, bool tab) {
    {
      // This lock ends with the block, so it is not held while windows is locked below.
      auto manager = state().window_manager.lock();
      browser::WindowEntry entry;
      entry.label = label;
      entry.kind = kind;
      entry.session = browser::SessionId{session};
      manager->entries.push_back(entry);
    }
    auto windows = state().windows.lock();
    auto& record = browser::window_record(*windows, label);
    if (tab) {
      browser::Tab t;
      t.id = "tab-" + label;
      t.url = "https://" + label + ".example/";
      t.target = browser::WebTarget{t.url};
      record.tabs.push_back(t);
    }
  }
  bool has_session(const std::string& id) {
    return state().window_manager.lock()->find_session(browser::SessionId{id}) != nullptr;
  }
  void destroyed(const std::string& label) {
    on_browser_window_event(m_app, m_ops, label, BrowserWindowEvent::Destroyed);
  }

  TempDir m_dir;
  std::optional<std::string> m_old;
  testing::FakeApp m_app;
  // Members are initialised in the order they are declared. Initialising this flag hands the state
  // to m_app before m_ops, the next member, asks for it; swapping the two would ask too early.
  bool m_managed = m_app.manage(std::make_shared<BrowserState>());
  testing::FakeTabOperations m_ops{m_app.state<BrowserState>()};
};

TEST_F(WindowEventsTest, SizeAndScaleLayOutOtherEventsDoNothing) {
  on_browser_window_event(m_app, m_ops, "main", BrowserWindowEvent::Resized);
  on_browser_window_event(m_app, m_ops, "main", BrowserWindowEvent::Other);
  on_browser_window_event(m_app, m_ops, "window-2", BrowserWindowEvent::ScaleChanged);
  // The Other event sent between the two leaves no call behind, and each layout names the window
  // its event was for.
  EXPECT_EQ(m_ops.calls, (std::vector<std::string>{"layout main", "layout window-2"}));
}

TEST_F(WindowEventsTest, DestroyedWindowIsForgottenAndTheSessionSavedWithoutIt) {
  open("main", WindowKind::Main, "default-normal", true);
  open("window-2", WindowKind::Normal, "default-normal", true);
  // These start tabs are never taken while the window lives, so closing it has to drop them;
  // otherwise a later window with the same label could pick them up.
  browser::queue_window_start_tabs(state(), "window-2", {browser::StartTab{"https://q.example/"}});
  destroyed("window-2");

  EXPECT_FALSE(browser::take_window_start_tabs(state(), "window-2"));
  EXPECT_EQ(state().window_manager.lock()->find_entry("window-2"), nullptr);
  EXPECT_EQ(browser::find_window(*state().windows.lock(), "window-2"), nullptr);
  EXPECT_TRUE(has_session("default-normal"));
  // The write is already on disk when the event handler returns: the file is read at once, with no
  // waiting.
  const std::string saved = read_text(session_file());
  EXPECT_NE(saved.find("main.example"), std::string::npos);
  EXPECT_EQ(saved.find("window-2.example"), std::string::npos);

  // The last window: nothing qualifies, so the file keeps the windows as they were.
  destroyed("main");
  EXPECT_EQ(read_text(session_file()), saved);
  EXPECT_TRUE(has_session("default-normal"));
}

TEST_F(WindowEventsTest, PrivateSessionGoesWithItsLastWindow) {
  open("window-2", WindowKind::Incognito, "private", true);
  open("window-3", WindowKind::Incognito, "private", true);
  // window-3 still names the session after this close, so the session stays until that window goes
  // too.
  destroyed("window-2");
  EXPECT_TRUE(has_session("private"));
  destroyed("window-3");
  EXPECT_FALSE(has_session("private"));
  // Only private windows had tabs: no session was ever written.
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

// A closed window's pages are gone: what they waited on is denied and let go at once, and the
// windows hear of it; a request of another window's tab waits on.
TEST_F(WindowEventsTest, ClosingAWindowDeniesItsTabsWaitingRequests) {
  using permissions::PermissionKind;
  using permissions::RequestOutcome;
  m_app.manage(std::make_shared<permissions::PermissionBroker>());
  auto& broker = m_app.state<permissions::PermissionBroker>();
  open("main", WindowKind::Main, "default-normal", true);
  open("window-2", WindowKind::Incognito, "private", true);
  std::vector<std::pair<std::string, RequestOutcome>> outcomes;
  // Asks for a location permission in the name of a tab. The view has to equal the tab id that
  // open() makes, "tab-" plus the label, for the request to count as that window's. Answers are
  // appended, so a request answered twice would show as an extra pair.
  const auto ask = [&](const std::string& view) {
    const auto site = permissions::parse_origin("https://" + view + ".example/");
    broker.add_request(view, site, site, {PermissionKind::Geolocation},
                       [&outcomes, view](RequestOutcome o) { outcomes.emplace_back(view, o); });
  };
  ask("tab-window-2");
  ask("tab-window-2");
  ask("tab-main");
  // Takes out the events recorded so far, so that the count below covers only what the closing
  // sends.
  m_app.take_events();

  destroyed("window-2");
  EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, RequestOutcome>>{
                          {"tab-window-2", RequestOutcome::Denied},
                          {"tab-window-2", RequestOutcome::Denied}}));
  // Three requests were made and two denied, which leaves the one of tab-main.
  EXPECT_EQ(broker.pending_count(), 1u);
  const auto events = m_app.take_events();
  // Two requests were denied, yet the windows are told once.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "permission-changed");
}

TEST_F(WindowEventsTest, UnknownLabelRemovesNothing) {
  open("main", WindowKind::Main, "default-normal", true);
  // The handler saves the session even when the label matches no window: "old" is replaced by a
  // file that names the main window's tab.
  write_text(session_file(), "old");
  destroyed("window-42");
  EXPECT_NE(state().window_manager.lock()->find_entry("main"), nullptr);
  EXPECT_NE(read_text(session_file()).find("main.example"), std::string::npos);
}

TEST_F(WindowEventsTest, GateAdmitsOnlyTheInterfaceOfARegisteredWindow) {
  struct Case {
    const char* window;
    const char* webview;
    bool allowed;
  };
  // A call passes only when its window is registered and its web view carries the window's own
  // label. The first two rows share a window and differ only in the web view; the rows after them
  // have matching labels that no registered window bears.
  const Case cases[] = {
      {"main", "main", true},     // registered at start
      {"main", "tab-3", false},   // a tab's page web view
      {"setup", "setup", false},  // the setup window is never registered
      {"window-8", "window-8", false},
      {"Main", "Main", false},  // labels compare byte for byte
      {"", "", false},
  };
  for (const auto& c : cases) {
    Call call{m_app, "vault_snapshot", Json::object(), false, Caller{c.window, c.webview}};
    auto status = require_own_interface(call);
    EXPECT_EQ(status.ok(), c.allowed) << c.window << " / " << c.webview;
    if (!status) {
      EXPECT_EQ(status.message(), "this command is only available to the browser's own interface");
    }
  }
}

}  // namespace
}  // namespace tov
