/*
 * Drives the bookmark commands the way the interface does: by name, with JSON arguments, through
 * dispatch. The main fixture loads a Store from a temporary profile and registers the commands;
 * tests then look at three things, namely the answer, the change events queued in the fake app and
 * the bookmarks.json on disk. A derived fixture starts from a damaged file. The final test
 * replaces the fake app's task handling with real threads, to show that commands sent without
 * waiting are still applied in the order of sending.
 */
#include "store/bookmark_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <filesystem>
#include <functional>
#include <string>

#include "core/shell.h"
#include "store/store.h"
#include "support/fake_app.h"
#include "support/fake_shell.h"
#include "temp_folder.h"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

// Lets a test plug in a shell for the dialog commands. With the default null pointer the app has
// no shell.
class TestApp : public testing::FakeApp {
 public:
  Shell* shell() override { return m_shell; }
  Shell* m_shell = nullptr;
};

class BookmarkCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    register_bookmark_commands(m_table);
    m_app.manage(Store::load(m_profile.path()));
  }

  // Sends one command and returns its answer. The callback writes to a local variable, so the
  // answer has to arrive before dispatch returns; if none does, an error saying "no answer" is
  // returned in its place.
  CommandResult call(const std::string& name, Json args = Json::object()) {
    std::optional<CommandResult> answer;
    bool known = dispatch(m_table, Call{m_app, name, std::move(args)},
                          [&](CommandResult r) { answer = std::move(r); });
    EXPECT_TRUE(known) << name;
    if (!answer) return make_error("no answer");
    return std::move(*answer);
  }
  // For commands that should succeed: a failure is reported together with its message, and a null
  // Json is returned so that the test can go on.
  Json ok(const std::string& name, Json args = Json::object()) {
    auto r = call(name, std::move(args));
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.message());
    return r ? *r : Json();
  }
  // Counts the change events since the last count. take_events empties the queue, so calling this
  // also clears events left by a test's preparation. Each event must be a plain announcement
  // without payload or target.
  std::size_t changes() {
    std::size_t n = 0;
    for (const auto& e : m_app.take_events()) {
      EXPECT_EQ(e.event, kBookmarksChangedEvent);
      EXPECT_TRUE(e.payload.is_null());
      EXPECT_EQ(e.target, "");
      ++n;
    }
    return n;
  }
  std::string stored() { return m_profile.read("bookmarks.json"); }

  // Declared first and so destroyed last: the folder outlives the app, which holds the Store
  // loaded from it.
  testing::TempFolder m_profile;
  TestApp m_app;
  CommandTable m_table;
};

TEST_F(BookmarkCommands, AddAnswersRecordAndExistingAddressUnchanged) {
  auto folder = ok("create_bookmark_folder", {{"name", "  Work  "}});
  EXPECT_EQ(folder["name"], "Work");
  EXPECT_EQ(folder["id"], 1);
  EXPECT_EQ(changes(), 1u);

  auto added = ok("add_bookmark", {{"url", "https://a/"}, {"title", "A"}, {"folder", 1}});
  // The time stamp cannot be known beforehand, so it is copied from the answer, and the comparison
  // covers the other fields and their order of values. Folders and bookmarks draw from one
  // counter: the folder took 1, the bookmark gets 2.
  EXPECT_EQ(added, Json::parse(R"({"id":2,"url":"https://a/","title":"A","added_at":)" +
                               std::to_string(added["added_at"].get<std::uint64_t>()) +
                               R"(,"folder":1,"position":0})"));
  EXPECT_EQ(changes(), 1u);
  const std::string file = stored();
  // next_id holds the last id given out, not the one to come: it is 2 after id 2 was used.
  EXPECT_TRUE(file.starts_with(R"({"next_id":2,"items":[{"id":2,)")) << file;

  // The same address again: the stored record, announced, nothing written, no id used.
  auto again = ok("add_bookmark", {{"url", "https://a/"}, {"title", "B"}, {"folder", nullptr}});
  EXPECT_EQ(again, added);
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(stored(), file);

  // Folder 404 does not exist, so the bookmark goes to the top level and the command does not
  // fail. Its id is 3, which confirms that the repeated add above used none.
  auto top = ok("add_bookmark", {{"url", "https://b/"}, {"title", ""}, {"folder", 404}});
  EXPECT_TRUE(top["folder"].is_null());
  EXPECT_EQ(top["id"], 3);

  auto list = ok("get_bookmarks");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], 3);  // top level first
  EXPECT_EQ(ok("get_bookmark_folders").size(), 1u);
}

TEST_F(BookmarkCommands, FalseAnswersChangeAndAnnounceNothing) {
  ok("add_bookmark", {{"url", "https://a/"}, {"title", "A"}});
  ok("add_bookmark", {{"url", "https://b/"}, {"title", "B"}});
  // Discards the two events of the preparation, so that the count after the loop starts from zero.
  changes();
  const std::string file = stored();
  // Each row is a valid call that would change nothing: an unknown id, a title that is blank or
  // unchanged after trimming, an address that is empty or already taken, a move to where the
  // bookmark is. For reorder, index names a gap in the list: with two bookmarks, gap 1 lies
  // directly behind the first, so it stays put, and gap 3 is past the end.
  struct Case {
    const char* name;
    Json args;
  } cases[] = {
      {"remove_bookmark", {{"id", 99}}},
      {"rename_bookmark", {{"id", 1}, {"title", " \t "}}},
      {"rename_bookmark", {{"id", 1}, {"title", " A "}}},
      {"set_bookmark_url", {{"id", 1}, {"url", " https://b/ "}}},
      {"set_bookmark_url", {{"id", 1}, {"url", ""}}},
      {"move_bookmark", {{"id", 1}}},
      {"reorder_bookmark", {{"id", 1}, {"index", 1}}},
      {"reorder_bookmark", {{"id", 1}, {"index", 3}}},
      {"rename_bookmark_folder", {{"id", 1}, {"name", "x"}}},
      {"delete_bookmark_folder", {{"id", 2}}},
      {"move_bookmark_folder", {{"id", 7}, {"parent", nullptr}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ok(c.name, c.args), Json(false)) << c.name << " " << c.args.dump();
  }
  EXPECT_EQ(changes(), 0u);
  EXPECT_EQ(stored(), file);

  EXPECT_EQ(ok("rename_bookmark", {{"id", 1}, {"title", "  New  "}}), Json(true));
  EXPECT_EQ(ok("get_bookmarks")[0]["title"], "New");
  // Gap 2 is the end of a two-item list, so bookmark 1 moves behind bookmark 2.
  EXPECT_EQ(ok("reorder_bookmark", {{"id", 1}, {"index", 2}}), Json(true));
  EXPECT_EQ(ok("get_bookmarks")[0]["id"], 2);
  EXPECT_EQ(changes(), 2u);
}

// Badly formed arguments give an error that names the argument and the command, unlike well-formed
// calls without effect, which answer false. The texts are compared in full, so any change of
// wording shows up here.
TEST_F(BookmarkCommands, ArgumentErrors) {
  struct Case {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"add_bookmark",
       {{"title", "t"}},
       "invalid args `url` for command `add_bookmark`: command add_bookmark missing required key "
       "url"},
      {"add_bookmark",
       {{"url", "u"}, {"title", "t"}, {"folder", "3"}},
       "invalid args `folder` for command `add_bookmark`: invalid type: string \"3\", expected "
       "u64"},
      {"remove_bookmark",
       {{"id", -1}},
       "invalid args `id` for command `remove_bookmark`: invalid value: integer `-1`, expected "
       "u64"},
      {"reorder_bookmark",
       {{"id", 1}, {"index", 1.5}},
       "invalid args `index` for command `reorder_bookmark`: invalid type: floating point `1.5`, "
       "expected u64"},
      {"create_bookmark_folder",
       {{"name", 5}},
       "invalid args `name` for command `create_bookmark_folder`: invalid type: integer `5`, "
       "expected a string"},
      {"import_bookmarks_from_file", Json::object(),
       "invalid args `path` for command `import_bookmarks_from_file`: command "
       "import_bookmarks_from_file missing required key path"},
  };
  for (const auto& c : cases) {
    auto r = call(c.name, c.args);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.message(), c.error);
  }
  EXPECT_EQ(changes(), 0u);
  // The profile started without a bookmarks file, and refused calls must not create one.
  EXPECT_EQ(stored(), "<missing>");
}

TEST_F(BookmarkCommands, FolderTreeRepairThroughCommands) {
  ok("create_bookmark_folder", {{"name", "A"}});                               // 1
  ok("create_bookmark_folder", {{"name", "B"}, {"parent", 1}});                // 2
  ok("create_bookmark_folder", {{"name", "C"}, {"parent", 2}});                // 3
  ok("add_bookmark", {{"url", "https://x/"}, {"title", "x"}, {"folder", 2}});  // 4
  // Folder 3 lies inside 2, which lies inside 1. Moving 1 into 3 would close a loop and cut all
  // three off from the top level, so it is refused.
  EXPECT_EQ(ok("move_bookmark_folder", {{"id", 1}, {"parent", 3}}), Json(false));
  // Deleting the middle folder loses nothing it held: its subfolder 3 and its bookmark both move
  // up to folder 1, the parent of the deleted one.
  EXPECT_EQ(ok("delete_bookmark_folder", {{"id", 2}}), Json(true));
  auto folders = ok("get_bookmark_folders");
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[1]["id"], 3);
  EXPECT_EQ(folders[1]["parent"], 1);
  EXPECT_EQ(ok("get_bookmarks")[0]["folder"], 1);
}

TEST_F(BookmarkCommands, ImportAndExportByPath) {
  const std::string chromium = std::string(TOV_BOOKMARK_FIXTURES) + "/chromium_bookmarks.json";
  EXPECT_EQ(ok("import_bookmarks_from_file", {{"path", chromium}}), Json(10));
  EXPECT_EQ(changes(), 1u);
  const std::string file = stored();
  // The same file a second time adds nothing, and the stored file stays byte for byte the same.
  EXPECT_EQ(ok("import_bookmarks_from_file", {{"path", chromium}}), Json(0));
  EXPECT_EQ(changes(), 1u);  // announced although nothing was added
  EXPECT_EQ(stored(), file);

  auto missing = call("import_bookmarks_from_file", {{"path", "/nonexistent/bookmarks.json"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  // A readable file with the wrong content gets its own message, apart from the operating system's
  // error for a file that is absent.
  auto not_json = m_profile.write("not.json", "hello");
  auto bad = call("import_bookmarks_from_file", {{"path", not_json.string()}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.message().starts_with("not a bookmarks file: ")) << bad.message();
  EXPECT_EQ(changes(), 0u);

  const auto out = m_profile.path() / "export.json";
  EXPECT_EQ(ok("export_bookmarks_to_file", {{"path", out.string()}}), Json(10));
  // Exporting only reads the store, so no change is announced.
  EXPECT_EQ(changes(), 0u);
  EXPECT_TRUE(m_profile.read("export.json").starts_with("{\n  \"entries\": [\n    {\n"));
  auto nowhere = call("export_bookmarks_to_file",
                      {{"path", (m_profile.path() / "no/such/folder.json").string()}});
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.message(), "No such file or directory (os error 2)");
  // The failed export must not have created the missing parent folder along the way.
  EXPECT_FALSE(fs::exists(m_profile.path() / "no"));
}

TEST_F(BookmarkCommands, FileDialogs) {
  testing::FakeShell shell;
  m_app.m_shell = &shell;
  const std::string chromium = std::string(TOV_BOOKMARK_FIXTURES) + "/chromium_bookmarks.json";
  const std::string out = (m_profile.path() / "out.json").string();

  // Answering nullopt stands for a cancelled dialog. The commands then answer null, which differs
  // from 0, the answer for an import that added nothing.
  shell.on_dialog = [](const DialogRequest&, DialogCallback done) { done(std::nullopt); };
  EXPECT_EQ(ok("pick_bookmarks_file"), Json(nullptr));
  EXPECT_EQ(ok("pick_bookmarks_export_path"), Json(nullptr));
  EXPECT_EQ(changes(), 0u);

  // One handler serves both commands: the kind of dialog decides whether it returns the path to
  // write or the file to read.
  shell.on_dialog = [&](const DialogRequest& r, DialogCallback done) {
    done(r.kind == DialogKind::SaveFile ? out : chromium);
  };
  EXPECT_EQ(ok("pick_bookmarks_file"), Json(10));
  EXPECT_EQ(changes(), 1u);
  EXPECT_EQ(ok("pick_bookmarks_export_path"), Json(10));
  EXPECT_NE(m_profile.read("out.json"), "<missing>");

  // The fake shell records every request. Entries 0 and 1 are the cancelled dialogs above, so 2 is
  // the open dialog and 3 the save dialog.
  const auto& open = shell.dialogs[2];
  EXPECT_EQ(open.kind, DialogKind::OpenFile);
  ASSERT_EQ(open.filters.size(), 2u);
  EXPECT_EQ(open.filters[0].name, "Bookmarks");
  EXPECT_EQ(open.filters[0].patterns, std::vector<std::string>{"*.json"});
  // A Chromium-family "Bookmarks" file has no extension: the dialog can show every file.
  EXPECT_EQ(open.filters[1].name, "All files");
  EXPECT_EQ(open.filters[1].patterns, std::vector<std::string>{"*"});
  EXPECT_EQ(shell.dialogs[3].filters.size(), 1u);
  EXPECT_EQ(open.file_name, "");
  EXPECT_EQ(shell.dialogs[3].kind, DialogKind::SaveFile);
  EXPECT_EQ(shell.dialogs[3].file_name, "bookmarks.json");

  // The dialog drops its callback without answering.
  shell.on_dialog = [](const DialogRequest&, DialogCallback) {};
  auto closed = call("pick_bookmarks_file");
  ASSERT_FALSE(closed);
  // The command still answers when its callback is destroyed unused, so the caller is not left
  // waiting.
  EXPECT_EQ(closed.message(), kDialogClosedText);
  EXPECT_EQ(changes(), 0u);
}

TEST_F(BookmarkCommands, ImportOnlyFilesTheSearchFinds) {
  testing::TempFolder config;
  const char* saved_xdg = ::getenv("XDG_CONFIG_HOME");
  // Copied into a string because the setenv below may invalidate the pointer from getenv.
  std::optional<std::string> saved =
      saved_xdg ? std::optional<std::string>(saved_xdg) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);

  const std::string bookmarks =
      R"({"roots":{"bookmark_bar":{"name":"Bar","children":[{"name":"a","url":"https://a/"}]}}})";
  auto found = config.write("Google/Chrome/Default/Bookmarks", bookmarks);
  // Lies below Default, which is already a profile, so the search does not report it although its
  // content is valid.
  auto stray = config.write("Google/Chrome/Default/Deeper/x/Bookmarks", bookmarks);

  auto list = ok("find_browser_bookmarks");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["path"], found.string());
  EXPECT_EQ(list[0]["count"], 1);

  // The path must be one the search reports, spelled the same way. The second entry leads to the
  // very file that was found, but the `..` in it makes it a different text, and it is refused too.
  for (const std::string& path :
       {stray.string(), (config.path() / "Google/Chrome/Default/../Default/Bookmarks").string(),
        std::string("/etc/passwd")}) {
    auto refused = call("import_found_bookmarks", {{"path", path}});
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.message(), kNotFoundAmongBrowsersText);
  }
  EXPECT_EQ(changes(), 0u);
  EXPECT_EQ(ok("import_found_bookmarks", {{"path", found.string()}}), Json(1));
  EXPECT_EQ(ok("import_found_bookmarks", {{"path", found.string()}}), Json(0));
  // Both imports are announced, the one that added nothing included; the three refusals before
  // them were not.
  EXPECT_EQ(changes(), 2u);
  EXPECT_EQ(ok("get_bookmark_folders")[0]["name"], "Bar");

  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

// A damaged file: bookmark 2 twice and a counter below the ids. Loaded, every record can be
// told apart, the next bookmark repeats no id, and removing it removes nothing else.
class DamagedBookmarks : public BookmarkCommands {
 protected:
  // Does not call the base SetUp: the damaged file has to be in place before the Store is loaded,
  // and the load has to run while stderr is captured.
  void SetUp() override {
    m_profile.write(
        "bookmarks.json",
        R"({"next_id":1,"items":[)"
        R"({"id":2,"url":"https://a/","title":"A","added_at":1,"folder":null,"position":0},)"
        R"({"id":2,"url":"https://b/","title":"B","added_at":1,"folder":null,"position":1},)"
        R"({"id":3,"url":"https://c/","title":"C","added_at":1,"folder":null,"position":2}],"folders":[]})");
    register_bookmark_commands(m_table);
    ::testing::internal::CaptureStderr();
    m_app.manage(Store::load(m_profile.path()));
    m_load_report = ::testing::internal::GetCapturedStderr();
  }
  std::string m_load_report;
};

TEST_F(DamagedBookmarks, LoadRenumbersRepeatsRaisesTheCounterAndSaysSoOnce) {
  EXPECT_NE(m_load_report.find("bookmarks.json"), std::string::npos) << m_load_report;
  // One newline means one line of report, however many repairs were made.
  EXPECT_EQ(std::count(m_load_report.begin(), m_load_report.end(), '\n'), 1) << m_load_report;

  auto list = ok("get_bookmarks");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], 2);
  EXPECT_EQ(list[0]["url"], "https://a/");
  // The first holder of id 2 keeps it. The repeat gets the highest id in the file plus one, 3 + 1
  // = 4, and the counter moves up with it, so the bookmark added next gets 5.
  EXPECT_EQ(list[1]["id"], 4);
  EXPECT_EQ(list[1]["url"], "https://b/");

  auto added = ok("add_bookmark", {{"url", "https://d/"}, {"title", "D"}});
  EXPECT_EQ(added["id"], 5);
  EXPECT_EQ(ok("remove_bookmark", {{"id", 5}}), Json(true));
  EXPECT_EQ(ok("get_bookmarks").size(), 3u);

  // The repair was saved: the next start finds a sound file and says nothing.
  ::testing::internal::CaptureStderr();
  auto again = Store::load(m_profile.path());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Removing bookmark 5 did not lower the counter, so its id will not be given out again.
  EXPECT_EQ(again->bookmarks().next_id, 5u);
  EXPECT_EQ(again->bookmarks().items.size(), 3u);
}

// ---- Order of back-to-back changes ------------------------------------------------------------

// Every task on a thread of its own, as many at once as are posted: the most a set of workers
// can reorder.
class ThreadsApp : public testing::FakeApp {
 public:
  // Destroying a std::thread that has not been joined ends the program, so all of them are joined
  // before the members go.
  ~ThreadsApp() override { join(); }
  // False on every thread, including the one that sends the commands.
  bool on_main_thread() const override { return false; }
  void spawn_task(std::function<void()> work) override {
    // Tasks may post further tasks from their own threads, so the list needs the lock.
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back(std::move(work));
  }
  void spawn_blocking(std::function<void()> work) override { spawn_task(std::move(work)); }
  // Takes the list out under the lock but joins without it, because a running task may still call
  // spawn_task and would otherwise wait for the lock while join waits for the task. Tasks posted
  // meanwhile land in the emptied list, so the loop repeats until it finds nothing.
  void join() {
    for (;;) {
      std::vector<std::thread> threads;
      {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
      }
      if (threads.empty()) return;
      for (auto& t : threads) t.join();
    }
  }

 private:
  std::mutex m_mutex;
  std::vector<std::thread> m_threads;
};

TEST(BookmarkOrder, BackToBackChangesAreAppliedInTheOrderTheyWereSent) {
  testing::TempFolder profile;
  ThreadsApp app;
  CommandTable table;
  register_bookmark_commands(table);
  app.manage(Store::load(profile.path()));

  // Guards the answers and both counters, which the reply callbacks change from other threads.
  std::mutex mutex;
  std::condition_variable answered;
  std::size_t expected = 0;
  std::size_t replies = 0;
  // Sends at once, as the interface does, without waiting for the answer; answers land in
  // `answers` in the order of sending.
  std::vector<std::optional<Json>> answers;
  auto send = [&](const std::string& name, Json args) {
    // The slot is reserved before dispatch, since the reply may come on another thread before
    // dispatch returns. The callback keeps the index, not a reference, because later sends can
    // move the vector's elements. The lock is released first so that a reply on this same thread
    // could not deadlock.
    std::size_t slot = 0;
    {
      std::lock_guard lock(mutex);
      slot = answers.size();
      answers.emplace_back();
      ++expected;
    }
    ASSERT_TRUE(dispatch(table, Call{app, name, std::move(args)}, [&, slot](CommandResult r) {
      std::lock_guard lock(mutex);
      // A failure is stored as its message text, so it can never equal the `true` that the checks
      // below expect.
      answers[slot] = r ? *r : Json(r.message());
      ++replies;
      answered.notify_all();
    }));
  };
  auto wait_all = [&] {
    std::unique_lock lock(mutex);
    // Not a measure of speed: a lost answer would otherwise hang the test.
    return answered.wait_for(lock, std::chrono::seconds(60), [&] { return replies == expected; });
  };

  send("add_bookmark", {{"url", "https://a.example/"}, {"title", "A"}});
  send("create_bookmark_folder", {{"name", "One"}});
  send("create_bookmark_folder", {{"name", "Two"}});
  // The rounds below need the ids of the bookmark and both folders, so this one time the answers
  // are awaited before going on.
  ASSERT_TRUE(wait_all());
  const std::uint64_t id = (*answers[0])["id"];
  const std::uint64_t folders[] = {(*answers[1])["id"], (*answers[2])["id"]};

  constexpr int kRounds = 150;
  std::vector<std::size_t> reads;  // slots of reads, each sent right after rename i
  // Each round sends three commands without waiting. Switching between the two folders means every
  // move really changes something; with one folder, all moves after the first would answer false
  // whatever the order.
  for (int i = 0; i < kRounds; ++i) {
    send("rename_bookmark", {{"id", id}, {"title", "title " + std::to_string(i)}});
    send("move_bookmark", {{"id", id}, {"folder", folders[i % 2]}});
    // The size before sending is the slot the read will get. Slots 0 to 2 hold the preparation, so
    // round 0 uses 3 for the rename, 4 for the move and 5 for the read.
    reads.push_back(answers.size());
    send("get_bookmarks", Json::object());
  }
  ASSERT_TRUE(wait_all());
  // The last reply may have been counted while its thread is still finishing. After joining, the
  // answers can be read without the lock, and no thread still uses this test's locals.
  app.join();

  // Every change changed something, and every read saw exactly the changes sent before it.
  for (int i = 0; i < kRounds; ++i) {
    const Json& listed = *answers[reads[i]];
    ASSERT_EQ(listed.size(), 1u) << i;
    EXPECT_EQ(listed[0]["title"], "title " + std::to_string(i)) << "read " << i;
    EXPECT_EQ(listed[0]["folder"], folders[i % 2]) << "read " << i;
    // The rename and the move of a round occupy the two slots before its read.
    EXPECT_EQ(*answers[reads[i] - 2], Json(true)) << "rename " << i;
    EXPECT_EQ(*answers[reads[i] - 1], Json(true)) << "move " << i;
  }
  // The file must hold the last round, not a save that finished late: with 150 rounds that is
  // "title 149" in the second folder, as 149 % 2 is 1.
  auto saved = Json::parse(profile.read("bookmarks.json"));
  EXPECT_EQ(saved["items"][0]["title"], "title " + std::to_string(kRounds - 1));
  EXPECT_EQ(saved["items"][0]["folder"], folders[(kRounds - 1) % 2]);
}

}  // namespace
}  // namespace tov::store
