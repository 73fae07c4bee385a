/*
 * Runs the Store against real files in a temporary folder: what a load makes of missing, valid and
 * unreadable files, when it writes, and what each later change leaves on disk. A test seeds the
 * folder, calls Store::load, changes records through the store, then reads the files directly or
 * loads a second Store. No writer is attached here, so a change that saves has reached its file
 * when the call returns, and callbacks returning Save::No skip that write. The tests on broken
 * files depend on order, because the ".corrupt" copy is made just before the first overwrite and
 * not while reading.
 */
#include "store/store.h"

#include <gtest/gtest.h>

#include <thread>

#include "temp_dir.h"

namespace tov::store {
namespace {

using tov::testing::TempDir;

// Gives the exact bytes of a settings file in which all but the flag is default, for seeding a
// profile and for comparing what the store wrote.
std::string settings_text_with(bool bui_complete) {
  SettingsFile s;
  s.bui_complete = bui_complete;
  return write_settings_file(s);
}

TEST(StoreLoad, EmptyFolderIsANewProfile) {
  TempDir dir;
  auto store = Store::load(dir.path());
  EXPECT_FALSE(store->bui_complete());
  EXPECT_TRUE(store->history().empty());
  EXPECT_EQ(store->bookmarks(), BookmarksFile{});
  EXPECT_TRUE(store->downloads_snapshot().empty());
  EXPECT_TRUE(store->closed_tabs().empty());
  EXPECT_EQ(dir.read("settings.json"), settings_text_with(false));
  // The load writes nothing else.
  int files = 0;
  // Counts the folder's entries, so an unexpected record file or a leftover temporary file fails
  // the test too.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(StoreLoad, MissingDataFolderIsCreatedByTheSettingsWrite) {
  TempDir dir;
  // Neither "a" nor "a/b" exists yet, and the caller does not have to create them.
  auto store = Store::load(dir / "a" / "b");
  EXPECT_EQ(dir.read("a/b/settings.json"), settings_text_with(false));
}

class ExistingProfile : public ::testing::TestWithParam<const char*> {};

// The content "whatever" is not valid for these files, so the mere presence of one marks the
// profile as used. The flag is then true both in memory and in the settings file written at load.
TEST_P(ExistingProfile, AnyProfileFileSkipsTheFirstRunSetup) {
  TempDir dir;
  dir.write(GetParam(), "whatever");
  auto store = Store::load(dir.path());
  EXPECT_TRUE(store->bui_complete());
  EXPECT_EQ(dir.read("settings.json"), settings_text_with(true));
}

INSTANTIATE_TEST_SUITE_P(Files, ExistingProfile,
                         ::testing::Values("session.json", "history.json", "bookmarks.json",
                                           "downloads.json", "closed.json"));

// A settings file without the flag belongs to a profile already in use, so the flag becomes true.
// The file is rewritten at load with brave and the homepage kept and the other members filled with
// their defaults.
TEST(StoreLoad, SettingsWithoutTheFlagKeepTheirMembers) {
  TempDir dir;
  dir.write("settings.json", R"({"search_engine":"brave","homepage":"https://h/"})");
  auto store = Store::load(dir.path());
  EXPECT_TRUE(store->bui_complete());
  EXPECT_EQ(store->search_engine(), SearchEngine::Brave);
  SettingsFile expected;
  expected.bui_complete = true;
  expected.search_engine = SearchEngine::Brave;
  expected.homepage = "https://h/";
  EXPECT_EQ(dir.read("settings.json"), write_settings_file(expected));
}

TEST(StoreLoad, RejectedSettingsWithTheFlagGiveDefaultsAndStayOnDisk) {
  TempDir dir;
  // The zoom given as text makes the reader reject everything, yet the flag's member can still be
  // found. That combination keeps the load from writing.
  const std::string broken = R"({"bui_complete":true,"default_zoom":"big"})";
  dir.write("settings.json", broken);
  auto store = Store::load(dir.path());
  EXPECT_FALSE(store->bui_complete());  // the member existed: the default stands
  EXPECT_EQ(store->settings(), SettingsFile{});
  EXPECT_EQ(dir.read("settings.json"), broken);

  ::testing::internal::CaptureStderr();
  // This is the first save since the load, so the rejected text is copied aside before it is
  // replaced. The new file holds the defaults plus the flag, with nothing taken over from the
  // rejected text.
  store->complete_bui();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(dir.read("settings.json.corrupt"), broken);
  EXPECT_EQ(dir.read("settings.json"), settings_text_with(true));
  EXPECT_NE(err.find("settings.json could not be read; kept it as settings.json.corrupt"),
            std::string::npos)
      << err;
}

TEST(StoreLoad, SettingsThatAreNotJsonAreCopiedThenReplacedAtLoad) {
  TempDir dir;
  dir.write("settings.json", "not json at all");
  ::testing::internal::CaptureStderr();
  auto store = Store::load(dir.path());
  ::testing::internal::GetCapturedStderr();
  // No flag can be found in text that is not JSON, so the profile counts as used. Setting the flag
  // causes a save during the load, and so the copy is made here already, unlike with a rejected
  // file that has the member.
  EXPECT_TRUE(store->bui_complete());
  EXPECT_EQ(dir.read("settings.json.corrupt"), "not json at all");
  EXPECT_EQ(dir.read("settings.json"), settings_text_with(true));
}

TEST(StoreLoad, UnreadableHistoryIsKeptOnceBeforeTheFirstOverwrite) {
  TempDir dir;
  dir.write("settings.json", settings_text_with(true));
  // An earlier copy must give way to the newer unreadable file, since there is one ".corrupt" name
  // for each record file.
  dir.write("history.json.corrupt", "an older copy");
  // The byte 0xFF cannot occur in UTF-8, and the entry also lacks its title and time, so the
  // reader refuses the file.
  const std::string broken = "{\"entries\":[{\"url\":\"\xFF\"}]}";
  dir.write("history.json", broken);
  auto store = Store::load(dir.path());
  EXPECT_TRUE(store->history().empty());
  EXPECT_EQ(dir.read("history.json"), broken);  // untouched until the first change

  ::testing::internal::CaptureStderr();
  store->record_visit({"https://a/", "main", "tab-1", std::nullopt, 10});
  // The second save must not copy again. It would put the valid file from the first save over the
  // unreadable text that was kept.
  store->record_visit({"https://b/", "main", "tab-1", std::nullopt, 20});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(dir.read("history.json.corrupt"), broken);
  auto saved = read_history_file(dir.read("history.json"));
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->size(), 2u);
  // One line, for the one copy.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(StoreLoad, DownloadsLeftRunningByTheLastRunLoadAsInterrupted) {
  TempDir dir;
  dir.write("settings.json", settings_text_with(true));
  DownloadsFile stored;
  stored.next_id = 3;
  // One finished download, one running with a known speed, and one paused. The load must leave the
  // first alone and fail the other two, as no transfer survives a restart.
  stored.items = {
      Download{1, "https://x/a", "a", "/d/a", 10, 20, DownloadState::Done, 5, 5, std::nullopt,
               std::nullopt},
      Download{2, "https://x/b", "b", "/d/b", 30, std::nullopt, DownloadState::Running, 1, 9, 4,
               std::nullopt},
      Download{3, "https://x/c", "c", "/d/c", 40, std::nullopt, DownloadState::Paused, std::nullopt,
               std::nullopt, std::nullopt, std::nullopt},
  };
  dir.write("downloads.json", write_downloads_file(stored));
  auto store = Store::load(dir.path());
  auto loaded = store->downloads_snapshot();
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0], stored.items[0]);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(loaded[i].state, DownloadState::Failed) << i;
    ASSERT_TRUE(loaded[i].finished_at.has_value()) << i;
    // 40 is the later of the two start times, so the end time has to come from the clock at load
    // and not from the stored record.
    EXPECT_GT(*loaded[i].finished_at, 40u) << i;
    EXPECT_EQ(loaded[i].failure, "interrupted") << i;
    EXPECT_EQ(loaded[i].speed, std::nullopt) << i;
  }
  // The progress counters survive: 1 of 9 bytes is still known for the failed download, and only
  // its speed is dropped.
  EXPECT_EQ(loaded[1].received, 1u);
  EXPECT_EQ(loaded[1].total, 9u);
  // Written at once: the next start finds them failed at the same time.
  EXPECT_EQ(Store::load(dir.path())->downloads_snapshot(), loaded);
}

TEST(StoreClear, AClearLeavesNoCopyOfTheClearedRecords) {
  TempDir dir;
  dir.write("settings.json", settings_text_with(true));
  // An unreadable history would normally be copied aside at the first overwrite. A clear has to
  // skip that step, or the cleared records would live on in the copy.
  dir.write("history.json", "not history");
  // Here the current file is readable and the copy is left from earlier, so the clear has to
  // delete it.
  dir.write("downloads.json.corrupt", "an older copy with addresses");
  dir.write("downloads.json", R"({"next_id":4,"items":[]})");
  auto store = Store::load(dir.path());
  ::testing::internal::CaptureStderr();
  store->clear_history();
  store->clear_downloads();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(dir.read("history.json"), R"({"entries":[]})");
  EXPECT_FALSE(dir.exists("history.json.corrupt"));
  // The counter stays at 4 after the clear, so a later download does not get the id of one that
  // was cleared.
  EXPECT_EQ(dir.read("downloads.json"), R"({"next_id":4,"items":[]})");
  EXPECT_FALSE(dir.exists("downloads.json.corrupt"));
}

TEST(StoreLoad, EachRecordFileStandsAlone) {
  TempDir dir;
  dir.write("settings.json", settings_text_with(true));
  // The broken bookmarks are the only unreadable file. The downloads and closed tabs next to it
  // must still load, and the file itself stays as it is until bookmarks are saved.
  dir.write("bookmarks.json", "{broken");
  dir.write("downloads.json", R"({"next_id":7,"items":[]})");
  dir.write("closed.json", R"({"items":[{"url":"u","title":"t","index":1,"closed_at":2}]})");
  // A temporary file left by an interrupted save is neither read as history nor removed by the
  // load.
  dir.write("history.json.tmp", "leftover");
  auto store = Store::load(dir.path());
  EXPECT_EQ(store->bookmarks(), BookmarksFile{});
  EXPECT_EQ(store->downloads_next_id(), 7u);
  EXPECT_EQ(store->closed_tabs().size(), 1u);
  EXPECT_TRUE(store->history().empty());
  EXPECT_EQ(dir.read("bookmarks.json"), "{broken");
  // Settings that had the flag are not rewritten, and nothing else is written at load.
  EXPECT_EQ(dir.read("settings.json"), settings_text_with(true));
  EXPECT_EQ(dir.read("history.json.tmp"), "leftover");
  EXPECT_FALSE(dir.exists("history.json"));

  // The save writes over the leftover temporary file and renames it to history.json, so it is gone
  // afterwards.
  store->save_history();
  EXPECT_EQ(dir.read("history.json"), R"({"entries":[]})");
  EXPECT_FALSE(dir.exists("history.json.tmp"));
  EXPECT_FALSE(dir.exists("history.json.corrupt"));  // it was missing, not unreadable
}

TEST(StoreSave, FailedRenameIsReportedAndTheTargetKept) {
  TempDir dir;
  auto store = Store::load(dir.path());
  // A file cannot be renamed onto a directory, so this makes the last step of the save fail after
  // the temporary file was written. The failure must show in the returned status and on stderr,
  // and the temporary file must be removed.
  std::filesystem::create_directories(dir / "closed.json" / "inside");
  ::testing::internal::CaptureStderr();
  Status status = store->save_closed_tabs();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(status.ok());
  EXPECT_NE(err.find("tovrelin: could not save " + (dir / "closed.json").string() + ": "),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "closed.json" / "inside"));
  EXPECT_FALSE(dir.exists("closed.json.tmp"));
}

TEST(StoreHistory, VisitIdsPredecessorsAndJourneys) {
  TempDir dir;
  auto store = Store::load(dir.path());
  auto a = store->record_visit({"https://a/", "main", "tab-1", std::nullopt, 1});
  auto b = store->record_visit({"https://b/", "main", "tab-1", std::nullopt, 2});
  auto c = store->record_visit({"https://c/", "main", "tab-2", std::nullopt, 3});
  // This tab has no earlier visit, so the predecessor can only come from the id passed in. The
  // visit then joins the journey of b.
  auto d = store->record_visit({"https://d/", "main", "tab-3", b.visit_id, 4});
  EXPECT_EQ(a.visit_id, 1u);
  EXPECT_EQ(a.predecessor_id, std::nullopt);
  EXPECT_EQ(a.journey_id, 1u);
  EXPECT_EQ(b.predecessor_id, 1u);  // newest visit of the same tab
  EXPECT_EQ(b.journey_id, 1u);
  EXPECT_EQ(c.predecessor_id, std::nullopt);
  // A visit without a predecessor starts a journey numbered by its own visit id, here 3. The
  // others inherit: b takes 1 from a, and d takes 1 from b.
  EXPECT_EQ(c.journey_id, 3u);
  EXPECT_EQ(d.predecessor_id, 2u);  // given by the opener
  EXPECT_EQ(d.journey_id, 1u);
  EXPECT_EQ(d.window_id, "main");
  EXPECT_EQ(d.title, "");
  auto on_disk = read_history_file(dir.read("history.json"));
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(*on_disk, store->history());
}

TEST(StoreHistory, TitleGoesToTheNewestVisitOfTheAddress) {
  TempDir dir;
  auto store = Store::load(dir.path());
  store->record_visit({"https://a/", "main", "tab-1", std::nullopt, 1});
  store->record_visit({"https://a/", "main", "tab-1", std::nullopt, 2});
  // A title of only whitespace is refused, but the spaces around " Page " are kept. The result is
  // true only when a record changed, so an unknown address and a repeated title both give false.
  EXPECT_FALSE(store->set_visit_title("https://a/", "  \t"));
  EXPECT_FALSE(store->set_visit_title("https://other/", "T"));
  EXPECT_TRUE(store->set_visit_title("https://a/", " Page "));
  EXPECT_FALSE(store->set_visit_title("https://a/", " Page "));
  auto history = store->history();
  EXPECT_EQ(history[0].title, "");
  EXPECT_EQ(history[1].title, " Page ");
}

TEST(StoreCaps, NewestRecordsAreKept) {
  TempDir dir;
  auto store = Store::load(dir.path());
  store->update_history([](std::vector<HistoryEntry>& h) {
    // Fills the list to its limit with ids 1 to 5000 without saving. The next visit gets id 5001
    // and pushes out the oldest, which leaves 2 to 5001.
    for (std::uint64_t i = 1; i <= 5000; ++i) h.push_back({"u", "t", i, i, i, {}, "main", "t"});
    return Save::No;
  });
  store->record_visit({"https://new/", "main", "tab-9", std::nullopt, 9999});
  auto history = store->history();
  ASSERT_EQ(history.size(), 5000u);
  EXPECT_EQ(history.front().visit_id, 2u);
  EXPECT_EQ(history.back().visit_id, 5001u);

  for (int i = 0; i < 500; ++i) {
    store->update_downloads([&](DownloadsFile& d) {
      // The counter is raised first and then used, so next_id is the last id given out: 500 after
      // the loop and 501 after begin_download, when the record with id 1 is dropped.
      d.items.push_back(Download{++d.next_id, "u", "f", "/d/f" + std::to_string(i), 1});
      return Save::No;
    });
  }
  store->begin_download("u", "/d/last", 1);
  auto downloads = store->downloads_snapshot();
  ASSERT_EQ(downloads.size(), 500u);
  EXPECT_EQ(downloads.front().id, 2u);
  EXPECT_EQ(store->downloads_next_id(), 501u);

  // Indexes run from 0 to 25, one more than the 25 that are kept, so index 0 is dropped and 1
  // becomes the first.
  for (std::uint64_t i = 0; i < 26; ++i) store->record_closed_tab({"u", "t", i, i, {}, false});
  auto closed = store->closed_tabs();
  ASSERT_EQ(closed.size(), 25u);
  EXPECT_EQ(closed.front().index, 1u);
  auto reloaded = Store::load(dir.path());
  EXPECT_EQ(reloaded->closed_tabs(), closed);
  // Only the number is compared, because the load turns the still running last download into a
  // failed one.
  EXPECT_EQ(reloaded->downloads_snapshot().size(), 500u);
}

TEST(StoreDownloads, StartAndEnd) {
  TempDir dir;
  auto store = Store::load(dir.path());
  auto first = store->begin_download("https://x/a.zip", "/d/a.zip", 5);
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(first.file_name, "a.zip");
  EXPECT_EQ(first.state, DownloadState::Running);
  store->update_downloads([](DownloadsFile& d) {
    // A total without a received count, as when the last progress report is missing. Success fills
    // received from it, giving 70, and removes the speed.
    d.items[0].total = 70;
    d.items[0].speed = 3;
    return Save::No;
  });
  // Records are matched by their path, so a path that was never started changes nothing and gives
  // false.
  EXPECT_FALSE(store->end_download("/d/other", DownloadOutcome::Succeeded, 9));
  EXPECT_TRUE(store->end_download("/d/a.zip", DownloadOutcome::Succeeded, 9));
  auto done = store->downloads_snapshot()[0];
  EXPECT_EQ(done.state, DownloadState::Done);
  EXPECT_EQ(done.finished_at, 9u);
  EXPECT_EQ(done.received, 70u);
  EXPECT_EQ(done.speed, std::nullopt);
  // A finished record is not matched again.
  EXPECT_FALSE(store->end_download("/d/a.zip", DownloadOutcome::Failed, 10));
  store->begin_download("https://x/b", "/d/b", 11);
  EXPECT_TRUE(store->end_download("/d/b", DownloadOutcome::Failed, 12));
  EXPECT_EQ(store->downloads_snapshot()[1].state, DownloadState::Failed);
  // Both records have ended, so the load has nothing to mark as interrupted and the two lists must
  // be equal.
  auto reloaded = Store::load(dir.path());
  EXPECT_EQ(reloaded->downloads_snapshot(), store->downloads_snapshot());
}

TEST(StoreDownloads, FileNameOfAPath) {
  EXPECT_EQ(download_file_name("/home/u/f.txt"), "f.txt");
  EXPECT_EQ(download_file_name("f.txt"), "f.txt");
  // A trailing slash is ignored, so the folder's own name is returned. Where no usable name is
  // left, as for "/" or a path ending in "..", the whole path comes back.
  EXPECT_EQ(download_file_name("/home/u/dir/"), "dir");
  EXPECT_EQ(download_file_name("/"), "/");
  EXPECT_EQ(download_file_name("/a/.."), "/a/..");
}

TEST(StoreSettings, ConcurrentChangesBothReachTheFile) {
  TempDir dir;
  auto store = Store::load(dir.path());
  // Each thread changes a different member. If reading, changing and saving were not one step, a
  // thread could write an older state over the other's change. The values alternate between
  // rounds, so a stale one left from the round before is noticed.
  for (int round = 0; round < 20; ++round) {
    std::thread a(
        [&] { store->change_settings([&](SettingsFile& s) { s.memory_saver = round % 2; }); });
    std::thread b(
        [&] { store->change_settings([&](SettingsFile& s) { s.energy_saver = round % 2; }); });
    a.join();
    b.join();
    auto on_disk = read_settings_file(dir.read("settings.json"));
    ASSERT_TRUE(on_disk.ok());
    EXPECT_EQ(on_disk->memory_saver, round % 2 == 1);
    EXPECT_EQ(on_disk->energy_saver, round % 2 == 1);
  }
}

TEST(StoreSettings, DownloadFolderAndSkippedVersion) {
  TempDir dir;
  auto store = Store::load(dir.path());
  // A folder of only spaces counts as not set, while " /d " is stored with its spaces, since they
  // can be part of a real path.
  EXPECT_EQ(store->set_download_dir("   "), std::nullopt);
  EXPECT_EQ(store->set_download_dir(" /d "), " /d ");
  EXPECT_EQ(store->download_dir_setting(), " /d ");
  store->set_skipped_version(Version{2, 0, 0, "rc.1"});
  auto reloaded = Store::load(dir.path());
  EXPECT_EQ(reloaded->update_policy().skipped_version, (Version{2, 0, 0, "rc.1"}));
  EXPECT_EQ(reloaded->download_dir_setting(), " /d ");
}

TEST(StoreLocks, AFailedChangeBreaksThePartForGood) {
  // This style runs the test program again for the death check, instead of only forking a process
  // that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  auto store = Store::load(dir.path());
  // The lambda names its return type because its body only throws and would otherwise be deduced
  // as void. The exception must reach the caller, and the downloads part counts as broken from
  // then on.
  EXPECT_THROW(
      store->update_downloads([](DownloadsFile&) -> Save { throw std::runtime_error("x"); }),
      std::runtime_error);
  // The access ends the process instead of returning records that may be half changed. It happens
  // in a child process, so this one goes on to check that history still works.
  EXPECT_DEATH(store->downloads_snapshot(), "downloads lock is broken");
  // Other parts go on.
  EXPECT_TRUE(store->history().empty());
}

}  // namespace
}  // namespace tov::store
