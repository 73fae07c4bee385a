/*
 * Builds browser windows and tabs in memory and checks the JSON text made of them, how such text
 * is read back, and when a save touches the disk. Data runs from a BrowserState through
 * session_snapshot to session_file_json, and back through parse_session_file. Tabs and window
 * kinds sit behind separate locks in the state, so a test fills them one by one and may leave out
 * a kind on purpose. Files go to temporary folders.
 */
#include "app/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/build_config.h"
#include "support/fake_app.h"
#include "temp_dir.h"

namespace tov {
namespace {

using browser::BrowserState;
using browser::Tab;
using browser::WindowKind;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

Tab web_tab(std::string id, std::string url, std::string title = "") {
  Tab tab;
  tab.id = id;
  tab.label = id;
  tab.url = url;
  tab.title = std::move(title);
  tab.target = browser::WebTarget{url};
  return tab;
}

// Fills in the tabs but not the window's kind. The assignment replaces what the label held before,
// which the two-thread test uses to turn the older state into the newer one.
void add_window(BrowserState& state, std::string label, std::vector<Tab> tabs) {
  auto windows = state.windows.lock();
  browser::window_record(*windows, label).tabs = std::move(tabs);
}

void register_window(BrowserState& state, std::string label, WindowKind kind) {
  auto manager = state.window_manager.lock();
  browser::WindowEntry entry;
  entry.label = std::move(label);
  entry.kind = kind;
  manager->entries.push_back(entry);
}

TEST(SessionFile, GoldenBytesAndWhichWindowsAreKept) {
  BrowserState state;
  // The tab shows one address while its FailedTarget names another; the saved url must be the one
  // that failed to load. The title mixes a UTF-8 quote mark, written out unchanged, with plain
  // quotes, which need a backslash in JSON.
  Tab failed = web_tab("tab-1", "tovrelin//newtab", "Can\xe2\x80\x99t \"reach\" it");
  failed.target = browser::FailedTarget{"https://down.example/", browser::LoadFailure::Offline};
  failed.active = true;
  Tab grouped = web_tab("tab-2", "https://a.example/");  // empty title stays a text
  grouped.pinned = true;
  grouped.muted = true;
  grouped.group_id = "g1";
  grouped.group_name = "Work";
  grouped.group_color = "blue";
  grouped.group_collapsed = true;
  add_window(state, "main", {failed, grouped});
  add_window(state, "window-2", {web_tab("tab-3", "https://popup.example/")});
  add_window(state, "window-3", {web_tab("tab-4", "https://private.example/")});
  add_window(state, "window-4", {});
  add_window(state, "window-5", {web_tab("tab-5", "https://aux.example/")});
  add_window(state, "window-9", {web_tab("tab-6", "https://unregistered.example/", "U")});
  register_window(state, "main", WindowKind::Main);
  register_window(state, "window-2", WindowKind::Popup);
  register_window(state, "window-3", WindowKind::Incognito);
  register_window(state, "window-4", WindowKind::Normal);
  register_window(state, "window-5", WindowKind::Auxiliary);

  // Six windows go in and two come out. The popup, incognito and auxiliary ones are dropped for
  // their kind and window-4 for having no tabs, while window-9 is kept although no kind is
  // registered for it. Key order, the lack of spaces and null for an absent group value are
  // compared byte for byte.
  EXPECT_EQ(
      session_file_json(session_snapshot(state)),
      R"({"windows":[{"tabs":[{"url":"https://down.example/","title":"Can’t \"reach\" it","active":true,"pinned":false,"muted":false,"group_id":null,"group_name":null,"group_color":null,"group_collapsed":false},)"
      R"({"url":"https://a.example/","title":"","active":false,"pinned":true,"muted":true,"group_id":"g1","group_name":"Work","group_color":"blue","group_collapsed":true}]},)"
      R"({"tabs":[{"url":"https://unregistered.example/","title":"U","active":false,"pinned":false,"muted":false,"group_id":null,"group_name":null,"group_color":null,"group_collapsed":false}]}]})");
}

// A window the restore opened keeps its tabs in the start queue until its interface claims them;
// a save before that (the run ending during start-up) still holds it, once.
TEST(SessionFile, AWindowWaitingForItsTabsIsKept) {
  BrowserState state;
  add_window(state, "main", {web_tab("tab-1", "https://a.example/")});
  register_window(state, "main", WindowKind::Main);
  browser::queue_window_start_tabs(state, "window-1",
                                   {SessionTab{"https://b.example/", "B"}, SessionTab{"https://c.example/"}});
  browser::queue_window_start_tabs(state, "window-2", {SessionTab{"https://private.example/"}});
  register_window(state, "window-2", WindowKind::Incognito);

  SessionFile snapshot = session_snapshot(state);
  ASSERT_EQ(snapshot.windows.size(), 2u);
  ASSERT_EQ(snapshot.windows[1].tabs.size(), 2u);
  EXPECT_EQ(snapshot.windows[1].tabs[0].url, "https://b.example/");
  EXPECT_EQ(snapshot.windows[1].tabs[1].url, "https://c.example/");

  // Claimed and made: counted once.
  add_window(state, "window-1", {web_tab("tab-2", "https://b.example/")});
  // The test itself does not empty the queue, so window-1 now has queued tabs and a record of its
  // own. The label must still give one window, not a third entry.
  EXPECT_EQ(session_snapshot(state).windows.size(), 2u);
}

TEST(SessionFile, WrittenFileReadsBack) {
  SessionFile file;
  SessionTab tab{"https://x.example/", "X", true, true, false, "g", std::nullopt, "red", false};
  file.windows.push_back({{tab, SessionTab{"tovrelin://settings", ""}}});
  auto read = parse_session_file(session_file_json(file));
  ASSERT_TRUE(read) << read.message();
  EXPECT_EQ(*read, file);
}

TEST(SessionFile, ReadingUnknownKeysAndDefaults) {
  // Unknown keys sit at the file, window and tab level, one of them holding a nested object; they
  // must be skipped without an error.
  auto read = parse_session_file(
      R"({"v":2,"windows":[{"x":{"y":[1]},"tabs":[{"url":"https://a/","extra":null}]}],"more":"z"})");
  ASSERT_TRUE(read) << read.message();
  ASSERT_EQ(read->windows.size(), 1u);
  ASSERT_EQ(read->windows[0].tabs.size(), 1u);
  EXPECT_EQ(read->windows[0].tabs[0], SessionTab{"https://a/"});
  EXPECT_TRUE(read->tabs.empty());

  // A tab list at the top level is read into its own field and not turned into a window. A null
  // title is accepted, unlike a null url or active flag in the next test.
  auto single =
      parse_session_file(R"({"windows":[],"tabs":[{"url":"u1","title":null},{"url":"u2"}]})");
  ASSERT_TRUE(single) << single.message();
  EXPECT_TRUE(single->windows.empty());
  EXPECT_EQ(single->tabs.size(), 2u);
  EXPECT_TRUE(parse_session_file("{}"));
}

TEST(SessionFile, UnreadableFiles) {
  // The cases cover missing or null required values, wrong types, text after the closing brace and
  // a top level that is no object. A repeated key is refused instead of letting one of its values
  // win.
  const char* cases[] = {
      R"({"windows":[{"tabs":[{"title":"no url"}]}]})",
      R"({"windows":[{"tabs":[{"url":null}]}]})",
      R"({"windows":[{}]})",
      R"({"windows":[{"tabs":null}]})",
      R"({"windows":null})",
      R"({"windows":[{"tabs":[{"url":"a","active":null}]}]})",
      R"({"windows":[{"tabs":[{"url":"a","pinned":"true"}]}]})",
      R"({"windows":[{"tabs":[{"url":"a","title":5}]}]})",
      R"({"windows":[{"tabs":[{"url":"a","url":"b"}]}]})",
      R"({"windows":[],"windows":[]})",
      R"({"tabs":[{"url":7}]})",
      R"({"windows":[]} [])",
      R"([])",
      "",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_session_file(text)) << text;
}

// A session that cannot be read is kept aside before the first save can replace it; a good
// session, or none, leaves nothing aside.
TEST(SessionFile, AnUnreadableSessionIsKeptAsideAtStart) {
  TempDir dir;
  const auto file = dir / "session.json";
  const auto copy = dir / "session.json.corrupt";
  keep_unreadable_session(file);
  EXPECT_FALSE(std::filesystem::exists(copy));

  const std::string good = R"({"windows":[{"tabs":[{"url":"https://a.example/"}]}]})";
  write_text(file, good);
  keep_unreadable_session(file);
  EXPECT_FALSE(std::filesystem::exists(copy));

  // The first text is cut off in mid-address; the second is complete JSON holding the byte 0xff,
  // which is never valid in UTF-8. On the second pass a copy already exists and has to be
  // overwritten.
  for (const std::string& broken : {std::string(R"({"windows":[{"tabs":[{"url":"https://a.)"),
                                   std::string("{\"windows\":[{\"tabs\":[{\"url\":\"\xff\"}]}]}")}) {
    write_text(file, broken);
    ::testing::internal::CaptureStderr();
    keep_unreadable_session(file);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(copy), broken);
    EXPECT_EQ(read_text(file), broken);  // the file itself stays until a save replaces it
    EXPECT_NE(err.find("kept it as session.json.corrupt"), std::string::npos) << err;
  }
}

TEST(SessionSave, NothingToSaveLeavesTheFileAlone) {
  TempDir dir;
  BrowserState state;
  add_window(state, "main", {});
  add_window(state, "window-2", {web_tab("tab-1", "https://private.example/")});
  register_window(state, "window-2", WindowKind::Incognito);
  save_session_to(state, dir / "session.json");
  EXPECT_FALSE(std::filesystem::exists(dir / "session.json"));

  // The old content must survive as it is: with no window that qualifies, writing an empty list
  // would wipe out the last useful session.
  write_text(dir / "session.json", "previous");
  save_session_to(state, dir / "session.json");
  EXPECT_EQ(read_text(dir / "session.json"), "previous");
}

TEST(SessionSave, WritesNothingWhileARestoreRuns) {
  TempDir dir;
  BrowserState state;
  add_window(state, "main", {web_tab("tab-1", "https://a.example/")});
  // The call gives a reference to a flag that outlives this test, so it has to be put back: left
  // true, it would silence the saves of later tests in the same process.
  restore_in_progress() = true;
  save_session_to(state, dir / "session.json");
  restore_in_progress() = false;
  EXPECT_FALSE(std::filesystem::exists(dir / "session.json"));
  save_session_to(state, dir / "session.json");
  EXPECT_TRUE(std::filesystem::exists(dir / "session.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "session.json.tmp"));
}

// The older snapshot's save is held up after taking its snapshot until the newer save has had
// every chance to finish: the file must still end with the newer snapshot.
TEST(SessionSave, TwoThreadsSavingLeaveTheLastSnapshot) {
  TempDir dir;
  BrowserState state;
  const auto file = dir / "session.json";
  std::mutex mutex;
  std::condition_variable changed;
  bool older_waiting = false;
  bool newer_done = false;

  add_window(state, "main", {web_tab("tab-1", "https://older.example/")});
  std::thread older([&] {
    // Waiting in wait_for releases the mutex, so the newer thread can report. The 500 ms limit
    // matters: if saves run one after another, the newer one cannot finish until this callback
    // returns, and an unlimited wait would hang.
    save_session_with(state, [&] {
      std::unique_lock lock(mutex);
      older_waiting = true;
      changed.notify_all();
      // A sound save keeps the newer one from finishing meanwhile; give it time either way.
      changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return newer_done; });
      return file;
    });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return older_waiting; });
  }
  std::thread newer([&] {
    add_window(state, "main", {web_tab("tab-2", "https://newer.example/")});
    save_session_to(state, file);
    // The mutex is taken only after the save. The older callback needs it to return from its wait,
    // so holding it during the save could block both threads for good.
    std::lock_guard lock(mutex);
    newer_done = true;
    changed.notify_all();
  });
  older.join();
  newer.join();
  EXPECT_EQ(read_text(file), session_file_json(session_snapshot(state)));
  EXPECT_NE(read_text(file).find("newer.example"), std::string::npos);
}

// Sends the data directory into a temporary folder. The variable belongs to the whole process, so
// TearDown puts it back; an empty m_old means it was not set at all, which is answered with
// unsetenv instead of an empty value.
class SessionPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (m_old) {
      setenv("XDG_DATA_HOME", m_old->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  TempDir m_dir;
  std::optional<std::string> m_old;
};

TEST_F(SessionPathTest, SaveGoesToTheDataDirectoryOnlyWhenAWindowQualifies) {
  testing::FakeApp app;
  app.manage(std::make_shared<BrowserState>());
  const auto folder = m_dir.path() / config::app_id();
  // No window exists yet, so the save must not even create the folder.
  save_session(app);
  EXPECT_FALSE(std::filesystem::exists(folder));

  add_window(app.state<BrowserState>(), "main", {web_tab("tab-1", "https://a.example/")});
  save_session(app);
  EXPECT_EQ(session_path(), folder / "session.json");
  EXPECT_EQ(read_text(folder / "session.json"),
            session_file_json(session_snapshot(app.state<BrowserState>())));
}

}  // namespace
}  // namespace tov
