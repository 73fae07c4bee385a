/*
 * Runs the application's start-up hook against a fake shell and a temporary data folder, then
 * checks the lines it prints, the shell calls it makes, the states it registers and the files left
 * on disk. Files that the hook should find are written before run_setup, because it reads them
 * while it runs. Later writes can go through a DeferredWriter, so several tests flush it before
 * they read a file. Other tests call smaller functions directly: when an update check is due,
 * which deep links are passed on, and how confirm_staged_update treats the files a record names.
 */
#include "app/setup.h"
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "app/early_restore.h"
#include "app/run_events.h"
#include "store/run_state.h"
#include "app/staged_update.h"
#include "base/build_config.h"
#include "base/deferred_writer.h"
#include "base/sha256.h"
#include "browser/model/browser_state.h"
#include "browser/tabs/session_hooks.h"
#include "kofra/vault_state.h"
#include "permissions/permission_stores.h"
#include "store/store.h"
#include "support/fake_shell.h"
#include "support/memory_keyring.h"
#include "temp_dir.h"
#include "unit/browser/fake_view_host.h"
#include "update/update_runtime.h"

namespace tov {
namespace {

using testing::read_text;
using testing::ShellFakeApp;
using testing::TempDir;
using testing::write_text;

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    m_app.manage(std::make_shared<browser::BrowserState>());
    // A completed profile starts restoring the main window's tabs during the set-up.
    m_app.manage<browser::TabViewHost>(std::make_shared<browser::testing::FakeViewHost>());
  }
  void TearDown() override {
    if (m_old) {
      setenv("XDG_DATA_HOME", m_old->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  std::filesystem::path data_dir() const { return m_dir.path() / config::app_id(); }

  // Runs the hook and answers its standard-error lines.
  std::vector<std::string> run_setup() {
    ::testing::internal::CaptureStderr();
    // The status is checked with EXPECT because ASSERT needs a function that returns nothing; a
    // failed start therefore still returns its lines.
    Status status = app_setup(m_app);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status) << (status ? "" : status.message());
    return lines_of(err);
  }

  std::size_t events_named(const std::string& name) {
    std::size_t count = 0;
    for (const auto& event : m_app.events) count += event.event == name;
    return count;
  }

  TempDir m_dir;
  std::optional<std::string> m_old;
  ShellFakeApp m_app;
  // Refers into m_app, so it must stay declared after it: members are built in the order of their
  // declaration.
  testing::FakeShell& m_shell = m_app.fake_shell;
};

TEST_F(SetupTest, NewProfileOpensTheSetupWindowAndShowsMainOnlyAfterIt) {
  const auto lines = run_setup();
  // The whole list is compared, so a new, missing or moved line fails the test. With no run.json
  // the earlier run counts as Unknown.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[RUN] previous run: Unknown (version unknown)",
                       "[PERMISSION] loaded 0 site(s) from the permission store",
                       "[PERMISSION] engine support: KindOnly (this platform)",
                       "[USER-AGENT] content webviews present: the engine's own string",
                       "[PASSKEY] support: unverified - this platform has never been built or run",
                       "[WINDOW] main window registered: kind=Main profile=default",
                   }));
  ASSERT_EQ(m_shell.created.size(), 1u);
  const WindowSpec& spec = m_shell.created[0];
  EXPECT_EQ(spec.label, "setup");
  EXPECT_EQ(spec.title, "Welcome to Tovrelin");
  EXPECT_EQ(spec.width, 900);
  EXPECT_EQ(spec.height, 660);
  EXPECT_EQ(spec.min_width, 760);
  EXPECT_EQ(spec.min_height, 600);
  EXPECT_EQ(spec.decorated, true);
  EXPECT_EQ(spec.resizable, false);
  EXPECT_EQ(m_shell.calls,
            (std::vector<std::string>{"register schemes", "create setup", "show setup"}));
  EXPECT_EQ(events_named("bui-completed"), 0u);
  EXPECT_FALSE(m_app.state<store::Store>().bui_complete());

  m_shell.calls.clear();
  // The focus event must have no effect; it is the destroyed event that marks the profile
  // complete, sends one event and brings up main.
  m_shell.fire(WindowEventKind::Focused, "setup");
  m_shell.fire(WindowEventKind::Destroyed, "setup");
  EXPECT_EQ(m_shell.calls, (std::vector<std::string>{"show main", "focus main"}));
  EXPECT_EQ(events_named("bui-completed"), 1u);
  EXPECT_TRUE(m_app.events.back().payload.is_null());
  EXPECT_TRUE(m_app.state<store::Store>().bui_complete());
  m_app.state<store::Store>().flush();
  EXPECT_NE(read_text(data_dir() / "settings.json").find("\"bui_complete\": true"),
            std::string::npos);
}

TEST_F(SetupTest, CompletedProfileShowsMainAndRegistersEveryState) {
  write_text(data_dir() / "settings.json", R"({"bui_complete": true})");
  // The record's version is null, so the printed one comes from started_version.
  write_text(data_dir() / "run.json",
             R"({"outcome":"unclean","version":null,"started_version":"0.9.0"})");
  // The second site has no decisions and still counts, which gives two in the log and in the
  // store.
  write_text(data_dir() / "permissions.json",
             R"({"sites":{"https://a.example":{"camera":"allow"},"https://b.example":{}}})");
  const auto lines = run_setup();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[RUN] previous run: Unclean (version 0.9.0)");
  EXPECT_EQ(lines[1], "[PERMISSION] loaded 2 site(s) from the permission store");
  EXPECT_EQ(m_shell.calls, (std::vector<std::string>{"register schemes", "show main"}));
  EXPECT_TRUE(m_shell.created.empty());
  EXPECT_EQ(events_named("bui-completed"), 0u);
  // The main window's tabs are already being restored for its interface's first ready report.
  EXPECT_TRUE(m_app.state<EarlyRestores>().take("main").has_value());

  EXPECT_TRUE(m_app.try_state<RunStateHandle>());
  EXPECT_TRUE(m_app.try_state<RunStateSlot>());
  EXPECT_TRUE(m_app.try_state<update::UpdateRuntime>());
  EXPECT_TRUE(m_app.state<update::UpdateRuntime>().startup_check_claimed());
  EXPECT_EQ(m_app.state<permissions::SitePermissionStore>().sites().size(), 2u);
  EXPECT_EQ(m_app.state<permissions::SitePermissionStore>().folder(), data_dir());
  EXPECT_TRUE(m_app.state<permissions::PrivateSitePermissions>().sites().empty());
  EXPECT_EQ(m_app.state<permissions::PermissionBroker>().pending_count(), 0u);
  EXPECT_EQ(m_app.state<kofra::VaultState>().snapshot().status, kofra::VaultStatus::SignedOut);

  {
    // The block drops the manager's lock before the save below, whose snapshot depends on the
    // window kinds kept in the same manager.
    auto manager = m_app.state<browser::BrowserState>().window_manager.lock();
    const browser::WindowEntry* main = manager->find_entry("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->kind, browser::WindowKind::Main);
    EXPECT_EQ(main->session.value, "default-normal");
    EXPECT_EQ(main->number, 1u);
    EXPECT_EQ(manager->data_dir, data_dir());
  }

  // The browser's own saves reach the session file through the hooks the set-up installed.
  m_app.state<browser::BrowserState>().windows.with([](auto& windows) {
    browser::Tab tab;
    tab.id = tab.label = "tab-1";
    tab.url = "https://kept.example/";
    tab.target = browser::WebTarget{tab.url};
    browser::window_record(windows, "main").tabs.push_back(tab);
  });
  browser::save_session(m_app);
  m_app.state<DeferredWriter>().flush();
  EXPECT_NE(read_text(data_dir() / "session.json").find("https://kept.example/"),
            std::string::npos);
}

TEST_F(SetupTest, WarningLinesComeAtTheirOwnSteps) {
  // None of the three faults stops the start, since run_setup still expects success. The scheme
  // cannot be registered, the outcome "crashed" is not accepted, and the camera decision is a
  // boolean where a text such as "allow" belongs.
  m_shell.scheme_failure = "no desktop";
  write_text(data_dir() / "run.json", R"({"outcome":"crashed"})");
  const std::string unreadable = R"({"sites":{"https://a.example":{"camera":true}}})";
  write_text(data_dir() / "permissions.json", unreadable);
  const auto lines = run_setup();
  // Three warnings join the six lines of a new profile, which makes nine.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "[KESTRANY-ID] could not register app callback scheme: no desktop");
  EXPECT_EQ(lines[1], "tovrelin: could not read the previous run's record; treating it as unknown");
  EXPECT_EQ(lines[2], "[RUN] previous run: Unknown (version unknown)");
  // With position 0, rfind can match only at the start, so a result of 0 means "begins with". The
  // column in the message is left open; the check after this one pins just the line number.
  EXPECT_EQ(lines[3].rfind("[PERMISSION] " + (data_dir() / "permissions.json").string() +
                               " could not be parsed (invalid type: boolean `true`",
                           0),
            0u)
      << lines[3];
  EXPECT_NE(lines[3].find(" at line 1 column "), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4], "[PERMISSION] loaded 0 site(s) from the permission store");

  // The first change replaces the file through the writer, keeping the unreadable one beside it.
  ::testing::internal::CaptureStderr();
  // The parse_origin result is dereferenced unchecked because the text is a fixed, valid origin.
  // The store is empty after the failed read, so without the copy beside it this write would lose
  // the old decisions.
  permissions::set_site_decision(m_app.state<permissions::SitePermissionStore>(),
                                 *permissions::parse_origin("https://b.example"),
                                 permissions::PermissionKind::Camera,
                                 permissions::PermissionState::Allow);
  m_app.state<DeferredWriter>().flush();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(data_dir() / "permissions.json.corrupt"), unreadable);
  EXPECT_NE(read_text(data_dir() / "permissions.json").find("https://b.example"),
            std::string::npos);
}

TEST_F(SetupTest, TheRunIsUncleanUntilAnExitEventRecordsItClean) {
  run_setup();
  m_app.state<DeferredWriter>().flush();  // the start's record is written by the writer thread
  // The start already records the run as unclean, so a run that dies without an exit event leaves
  // that word for the next start to find.
  const std::string unclean = read_text(data_dir() / "run.json");
  EXPECT_NE(unclean.find("\"outcome\":\"unclean\""), std::string::npos);

  {
    auto windows = m_app.state<browser::BrowserState>().windows.lock();
    browser::Tab tab;
    tab.id = "tab-1";
    tab.url = "https://a.example/";
    tab.target = browser::WebTarget{tab.url};
    browser::window_record(*windows, "main").tabs.push_back(tab);
  }
  on_run_event(m_app, RunEvent{RunEventKind::ExitRequested, std::nullopt});
  on_run_event(m_app, RunEvent{RunEventKind::Exit, std::nullopt});
  // No flush here: by the time the exit events return, the run record and the session must both be
  // on disk, as the process is about to end.
  EXPECT_NE(read_text(data_dir() / "run.json").find("\"outcome\":\"clean\""), std::string::npos);
  EXPECT_NE(read_text(data_dir() / "session.json").find("https://a.example/"), std::string::npos);
}

TEST_F(SetupTest, MainWindowEventsReachTheWindowHandler) {
  run_setup();
  {
    // Puts a record for main in place, so that its absence afterwards proves the event removed it.
    auto windows = m_app.state<browser::BrowserState>().windows.lock();
    browser::window_record(*windows, "main");
  }
  m_shell.fire(WindowEventKind::Destroyed, "main");
  EXPECT_EQ(m_app.state<browser::BrowserState>().window_manager.lock()->find_entry("main"),
            nullptr);
  EXPECT_EQ(browser::find_window(*m_app.state<browser::BrowserState>().windows.lock(), "main"),
            nullptr);
}

TEST_F(SetupTest, SetupWindowThatCannotBeBuiltEndsTheHook) {
  m_shell.fail_create = true;
  ::testing::internal::CaptureStderr();
  // Calls app_setup directly because run_setup expects success.
  Status status = app_setup(m_app);
  const auto lines = lines_of(::testing::internal::GetCapturedStderr());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "the window cannot be built");
  // The window step fails before main is registered, so no entry exists and the usual last line
  // about the main window is missing.
  EXPECT_EQ(m_app.state<browser::BrowserState>().window_manager.lock()->find_entry("main"),
            nullptr);
  EXPECT_EQ(lines.back(),
            "[PASSKEY] support: unverified - this platform has never been built or run");
}

TEST(UpdateCheckDue, Table) {
  const std::uint64_t now = 1'000'000'000'000;
  const std::uint64_t hour = 3'600'000;
  struct Case {
    bool auto_check;
    std::optional<std::uint64_t> last_checked;
    bool due;
  };
  // Times are in milliseconds, and 24 hours is the limit. A check exactly 24 hours old (86,400,000
  // ms back, at 999,913,600,000) is due, one of 23 hours is not. A time in the future counts as
  // due, so a clock set back cannot hold checks off. With auto_check false the age does not
  // matter.
  const Case cases[] = {
      {true, std::nullopt, true},
      {true, now - 23 * hour, false},
      {true, now - 25 * hour, true},
      {true, now - 24 * hour, true},
      {true, now, false},
      {true, now + hour, true},
      {false, std::nullopt, false},
      {false, now - 25 * hour, false},
  };
  for (const auto& c : cases) {
    store::UpdatePolicy policy;
    policy.auto_check = c.auto_check;
    policy.last_checked = c.last_checked;
    EXPECT_EQ(update::update_check_due(policy, now), c.due)
        << c.auto_check << " " << (c.last_checked ? std::to_string(*c.last_checked) : "none");
  }
}

TEST(DeepLinks, AllOrNothing) {
  const std::vector<std::string> valid = {"tovrelin://auth/callback?code=a%2Fb&state=x",
                                          "https://example.com/"};
  EXPECT_EQ(deep_link_urls_to_hand_on(valid), valid);
  // One text that is not a URL drops the whole list, including the valid callback.
  EXPECT_TRUE(deep_link_urls_to_hand_on({"tovrelin://auth/callback", "not a url"}).empty());
  EXPECT_TRUE(deep_link_urls_to_hand_on({"/relative/path"}).empty());
}

// ---- Confirming a staged update ------------------------------------------------------------

class StagedUpdateTest : public ::testing::Test {
 protected:
  // The running program is an application image in the temporary folder, so the file an
  // install leaves beside it is ours to create.
  void SetUp() override {
    m_store = store::Store::load(m_dir / "profile");
    write_text(m_dir / "tovrelin", "the running program");
    // The AppImage runtime puts the path of the image in this variable. Setting it makes the small
    // file above the running program, whose digest a record has to match.
    setenv("APPIMAGE", (m_dir / "tovrelin").c_str(), 1);
    m_digest = sha256_hex(read_text(m_dir / "tovrelin"));
  }
  void TearDown() override { unsetenv("APPIMAGE"); }
  // Writes the staged file and a record naming it. The extra text goes in raw before the closing
  // brace, so it must begin with a comma.
  void stage(const std::string& digest, const std::filesystem::path& old_path,
             const std::string& extra = "") {
    write_text(staged_path(), "new program");
    stage_naming(digest, old_path, staged_path(), extra);
  }
  // Writes only the record. The paths are inserted without escaping, so they must hold no quote or
  // backslash.
  void stage_naming(const std::string& digest, const std::filesystem::path& old_path,
                    const std::filesystem::path& pending_path, const std::string& extra = "") {
    write_text(record_path(), R"({"version":"1.2.0","sha256":")" + digest + R"(","old_path":")" +
                                  old_path.string() + R"(","pending_path":")" +
                                  pending_path.string() + "\"" + extra + "}");
  }
  std::filesystem::path staged_path() const {
    return m_dir / "profile" / "updates" / "tovrelin-1.2.0.new";
  }
  std::filesystem::path record_path() const {
    return m_dir / "profile" / "updates" / "pending-update.json";
  }
  store::UpdatePolicy policy() { return m_store->update_policy(); }

  TempDir m_dir;
  std::shared_ptr<store::Store> m_store;
  std::string m_digest;
};

TEST_F(StagedUpdateTest, MatchingDigestRecordsTheVersionAndRemovesWhatTheInstallLeft) {
  write_text(m_dir / "tovrelin.old", "old program");
  stage(m_digest, m_dir / "tovrelin.old", R"(,"note":{"skipped":true})");
  confirm_staged_update(m_dir / "profile", *m_store);
  ASSERT_TRUE(policy().installed_version);
  EXPECT_EQ(version_text(*policy().installed_version), "1.2.0");
  EXPECT_EQ(policy().installed_sha256, m_digest);
  // There is no flush before this, so the digest has to be in settings.json when the call returns.
  EXPECT_NE(read_text(m_dir / "profile" / "settings.json").find(m_digest), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "tovrelin.old"));
  EXPECT_FALSE(std::filesystem::exists(record_path()));
  EXPECT_FALSE(std::filesystem::exists(staged_path()));
}

TEST_F(StagedUpdateTest, RecordsThatDoNotMatchChangeNothing) {
  std::string upper = m_digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // In turn: a digest in capitals, a missing pending_path, a version of two parts, and a repeated
  // key. The record stays in place each time, unlike one that is confirmed.
  const std::string cases[] = {
      R"({"version":"1.2.0","sha256":")" + upper + R"(","old_path":"x","pending_path":"y"})",
      R"({"version":"1.2.0","sha256":")" + m_digest + R"(","old_path":"x"})",
      R"({"version":"2.0","sha256":")" + m_digest + R"(","old_path":"x","pending_path":"y"})",
      R"({"version":"1.2.0","version":"1.2.0","sha256":")" + m_digest +
          R"(","old_path":"x","pending_path":"y"})",
  };
  for (const auto& text : cases) {
    write_text(record_path(), text);
    confirm_staged_update(m_dir / "profile", *m_store);
    EXPECT_FALSE(policy().installed_version) << text;
    EXPECT_TRUE(std::filesystem::exists(record_path())) << text;
  }
}

TEST_F(StagedUpdateTest, AFolderNamedByTheRecordIsNeverEmptied) {
  // The path is the one an install may leave, but a folder sits there. The update is still
  // confirmed and the record removed; the folder and its content stay.
  write_text(m_dir / "tovrelin.old" / "precious.txt", "user data");
  stage(m_digest, m_dir / "tovrelin.old");
  confirm_staged_update(m_dir / "profile", *m_store);
  EXPECT_TRUE(policy().installed_version);
  EXPECT_EQ(read_text(m_dir / "tovrelin.old" / "precious.txt"), "user data");
  EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(StagedUpdateTest, ASymbolicLinkIsRemovedItselfNotWhatItPointsAt) {
  write_text(m_dir / "target" / "file.txt", "kept");
  std::filesystem::create_directory_symlink(m_dir / "target", m_dir / "tovrelin.old");
  stage(m_digest, m_dir / "tovrelin.old");
  confirm_staged_update(m_dir / "profile", *m_store);
  // symlink_status does not follow the link, so this asks about the link itself and the next check
  // about its target.
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(m_dir / "tovrelin.old")));
  EXPECT_EQ(read_text(m_dir / "target" / "file.txt"), "kept");
}

TEST_F(StagedUpdateTest, OnlyTheFileBesideTheProgramIsRemoved) {
  // This is not the program's name with .old added, so the file is left alone although the record
  // names it and the digest matches.
  write_text(m_dir / "notes.txt", "the user's file");
  stage(m_digest, m_dir / "notes.txt");
  confirm_staged_update(m_dir / "profile", *m_store);
  EXPECT_TRUE(policy().installed_version);
  EXPECT_EQ(read_text(m_dir / "notes.txt"), "the user's file");
  EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(StagedUpdateTest, OnlyAStagedFileInsideTheUpdatesFolderIsRemoved) {
  const auto updates = m_dir / "profile" / "updates";
  write_text(m_dir / "notes.txt", "the user's file");
  write_text(m_dir / "profile" / "settings-copy.json", "{}");
  std::filesystem::create_directories(updates / "inner");
  write_text(updates / "inner" / "kept.new", "kept");
  // These are a file elsewhere, a path that climbs out with "..", a file in a sub-folder, a bare
  // relative name, and the updates folder itself.
  const std::filesystem::path outside[] = {
      m_dir / "notes.txt",
      updates / ".." / "settings-copy.json",
      updates / "inner" / "kept.new",
      "notes.txt",
      updates / ".",
  };
  // Each pass needs a new record since the last one was removed. tovrelin.old does not exist here,
  // and that does not stop the confirmation.
  for (const auto& named : outside) {
    stage_naming(m_digest, m_dir / "tovrelin.old", named);
    confirm_staged_update(m_dir / "profile", *m_store);
    EXPECT_FALSE(std::filesystem::exists(record_path())) << named;
  }
  EXPECT_EQ(read_text(m_dir / "notes.txt"), "the user's file");
  EXPECT_EQ(read_text(m_dir / "profile" / "settings-copy.json"), "{}");
  EXPECT_EQ(read_text(updates / "inner" / "kept.new"), "kept");
  EXPECT_TRUE(std::filesystem::is_directory(updates));
}

TEST_F(StagedUpdateTest, TheRecordMayBeAnArrayOfItsFourValues) {
  write_text(m_dir / "tovrelin.old", "old program");
  // The order is version, digest, old path, pending path. The staged file is not written in this
  // test, so its absence must not matter.
  write_text(record_path(), R"(["1.2.0",")" + m_digest + R"(",")" + (m_dir / "tovrelin.old").string() +
                                R"(",")" + staged_path().string() + R"("])");
  confirm_staged_update(m_dir / "profile", *m_store);
  EXPECT_TRUE(policy().installed_version);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "tovrelin.old"));
}

// The links of this start and of every later one reach the sign-in; other links are ignored.
TEST_F(SetupTest, DeepLinksAreHandedToTheSignInCallback) {
  // Managed before the start, because the links waiting there reach the sign-in during run_setup.
  m_app.manage<keyring::Keyring>(std::make_shared<testing::MemoryKeyring>());
  m_shell.deep_links = {"tovrelin://auth/callback?code=c&state=s"};
  run_setup();
  EXPECT_EQ(events_named("kestrany-id-auth-result"), 1u);
  ASSERT_EQ(m_shell.deep_link_listeners.size(), 1u);
  // Neither this call nor the next may raise the count: the first link is not the callback, and
  // the second list holds a text that is not a URL, which drops the valid link with it.
  m_shell.deep_link_listeners[0]({"tovrelin://newtab"});
  m_shell.deep_link_listeners[0]({"tovrelin://auth/callback?code=c&state=s", "not a url"});
  EXPECT_EQ(events_named("kestrany-id-auth-result"), 1u);
  m_shell.deep_link_listeners[0]({"tovrelin://auth/callback?error=access_denied"});
  EXPECT_EQ(events_named("kestrany-id-auth-result"), 2u);
  // No sign-in was begun in this test, so even an answer that reports an error is met with the
  // expired message.
  EXPECT_EQ(m_app.events.back().payload.dump(),
            R"({"success":false,"message":"This sign-in request has expired. Please try again."})");
}

}  // namespace
}  // namespace tov
