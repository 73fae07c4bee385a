// Download destinations and records, and the control of recorded downloads.

#include <algorithm>
#include <optional>
#include <variant>

#include "browser/downloads/download_control.h"
#include "browser/downloads/page_downloads.h"
#include "browser/navigation/navigation_commands.h"
#include "page_fixture.h"

namespace tov::browser::testing {
namespace {

class DownloadsTest : public PageTest {
 protected:
  std::vector<store::Download> records() { return store->downloads_snapshot(); }
  // What an opener action answered; the fake desktop answers at once.
  template <typename Action>
  Status answer_of(Action action, std::uint64_t id) {
    std::optional<Status> answer;
    action(app, id, [&](Status status) { answer = std::move(status); });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(make_error("no answer"));
  }
  fs::path make_file(const std::string& name, const std::string& bytes = "data") {
    fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::uint64_t start(const std::string& url, const fs::path& path,
                      const std::string& window = "main") {
    auto id = record_download_start(app, window, url, path.string());
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
};

TEST_F(DownloadsTest, TheDownloadFolderSettingIsUsedWhenItIsUsable) {
  const std::string proposed = "/home/someone/Downloads/file.zip";
  EXPECT_EQ(download_destination(std::nullopt, proposed), proposed);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(download_destination(std::string("relative/dir"), proposed), proposed);
  EXPECT_EQ(download_destination(std::string(""), proposed), proposed);
  const fs::path blocker = make_file("blocker");
  EXPECT_EQ(download_destination((blocker / "sub").string(), proposed), proposed);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("[DOWNLOAD] ignoring a download folder that is not absolute: "
                          "relative/dir\n"),
            std::string::npos);
  EXPECT_NE(messages.find("[DOWNLOAD] could not use the download folder " +
                          (blocker / "sub").string() + "; saving to the default\n"),
            std::string::npos);

  const fs::path folder = m_dir / "new" / "folder";
  EXPECT_EQ(download_destination(folder.string(), proposed), (folder / "file.zip").string());
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(DownloadsTest, ADownloadNeverReplacesAnExistingFile) {
  EXPECT_EQ(unclaimed_path((m_dir / "a.txt").string()), (m_dir / "a.txt").string());
  make_file("a.txt");
  make_file("a (1).txt");
  EXPECT_EQ(unclaimed_path((m_dir / "a.txt").string()), (m_dir / "a (2).txt").string());
  make_file(".profile");
  EXPECT_EQ(unclaimed_path((m_dir / ".profile").string()), (m_dir / ".profile (1)").string());
}

TEST_F(DownloadsTest, ANameTooLongForTheFileSystemIsShortenedKeepingItsExtension) {
  const std::string long_stem(300, 'A');
  const fs::path proposed = proposed_download_path(long_stem + ".txt");
  // 255 bytes at most, less the engine's ".wkdownload" for the partial file.
  EXPECT_EQ(proposed.filename().string(), std::string(240, 'A') + ".txt");

  // A two-byte character is never cut in half.
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "\xc3\xa9";
  const std::string fitted = fs::path(proposed_download_path(accented + ".md")).filename();
  EXPECT_EQ(fitted, accented.substr(0, 240) + ".md");  // 241 bytes would split a character

  // The numbered names of a taken long name fit as well.
  const fs::path wanted = m_dir / proposed.filename();
  make_file(wanted.filename().string());
  auto free = unclaimed_path(wanted.string());
  ASSERT_TRUE(free.has_value());
  EXPECT_EQ(fs::path(*free).filename().string(), std::string(236, 'A') + " (1).txt");
  EXPECT_FALSE(fs::exists(*free));
}

TEST_F(DownloadsTest, AFolderThatCannotBeLookedAtGivesNoName) {
  // A folder that cannot be looked into is never mistaken for one where every name is taken.
  fs::create_directory_symlink("loop", m_dir / "loop");
  EXPECT_EQ(unclaimed_path((m_dir / "loop" / "a.txt").string()), std::nullopt);
  // A name longer than the file system takes is shortened, not counted up forever.
  auto shortened = unclaimed_path((m_dir / std::string(300, 'B')).string());
  ASSERT_TRUE(shortened.has_value());
  EXPECT_EQ(fs::path(*shortened).filename().string(), std::string(244, 'B'));
}

TEST_F(DownloadsTest, ProposedNamesStayInsideTheDownloadFolder) {
  const fs::path a = proposed_download_path("../../etc/passwd");
  EXPECT_EQ(a.filename(), ".._.._etc_passwd");
  EXPECT_EQ(fs::path(proposed_download_path("..")).filename(), "download");
  EXPECT_EQ(fs::path(proposed_download_path("")).filename(), "download");
}

TEST_F(DownloadsTest, TwoDownloadsOfOneAddressKeepTheirOwnRecords) {
  const std::uint64_t first = start("https://x.example/f", m_dir / "f");
  const std::uint64_t second = start("https://x.example/f", m_dir / "f (1)");
  EXPECT_EQ(second, first + 1);
  app.take_events();
  record_download_end(app, "main", first, store::DownloadOutcome::Failed);
  auto list = records();
  EXPECT_EQ(list[0].state, store::DownloadState::Failed);
  EXPECT_TRUE(list[0].finished_at.has_value());
  EXPECT_EQ(list[1].state, store::DownloadState::Running);
  EXPECT_EQ(list[1].file_name, "f (1)");
  EXPECT_EQ(list[1].finished_at, std::nullopt);
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "downloads-changed");
  EXPECT_TRUE(events[0].payload.is_null());

  record_download_end(app, "main", second, store::DownloadOutcome::Succeeded);
  EXPECT_EQ(records()[1].state, store::DownloadState::Done);
  EXPECT_NE(read_file(profile_dir() / "downloads.json").find(R"("state":"done")"),
            std::string::npos);
}

TEST_F(DownloadsTest, APrivateWindowsDownloadsLeaveNoRecordAndNoEvent) {
  const std::string window = open_private_window();
  auto id = record_download_start(app, window, "https://x.example/f", (m_dir / "f").string());
  EXPECT_EQ(id, std::nullopt);
  app.take_events();
  record_download_end(app, window, id, store::DownloadOutcome::Succeeded);
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(app.take_events().empty());
}

TEST_F(DownloadsTest, TheNewestFiveHundredRecordsAreKept) {
  for (int i = 0; i < 501; ++i) start("https://x.example/" + std::to_string(i), m_dir / "f");
  auto list = records();
  ASSERT_EQ(list.size(), 500u);
  EXPECT_EQ(list.front().url, "https://x.example/1");
  EXPECT_EQ(list.back().id, 501u);
}

TEST_F(DownloadsTest, CancelStopsTheTransferRemovesTheFileAndMarksTheRecord) {
  const fs::path partial = make_file("partial.bin");
  const std::uint64_t id = start("https://x.example/big", partial);
  int stopped = 0;
  transfers->add(id, [&] { ++stopped; });
  app.take_events();

  ASSERT_TRUE(control_download(app, id, DownloadAction::Cancel).ok());
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(records()[0].state, store::DownloadState::Cancelled);
  EXPECT_TRUE(records()[0].finished_at.has_value());
  EXPECT_EQ(events_named("downloads-changed"), 1);

  // Again: nothing changes, the event is sent all the same.
  const auto before = records();
  ASSERT_TRUE(control_download(app, id, DownloadAction::Cancel).ok());
  EXPECT_EQ(records(), before);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(events_named("downloads-changed"), 1);
}

TEST_F(DownloadsTest, CancelLeavesAFinishedDownloadAlone) {
  const fs::path done = make_file("done.bin");
  const std::uint64_t id = start("https://x.example/done", done);
  record_download_end(app, "main", id, store::DownloadOutcome::Succeeded);
  ASSERT_TRUE(control_download(app, id, DownloadAction::Cancel).ok());
  EXPECT_TRUE(fs::exists(done));
  EXPECT_EQ(records()[0].state, store::DownloadState::Done);
}

TEST_F(DownloadsTest, PauseAndResumeAreNotPossible) {
  const std::uint64_t id = start("https://x.example/f", m_dir / "f");
  for (auto action : {DownloadAction::Pause, DownloadAction::Resume}) {
    EXPECT_EQ(control_download(app, id, action).message(),
              "this platform cannot pause or resume a download");
  }
  EXPECT_EQ(records()[0].state, store::DownloadState::Running);
  EXPECT_EQ(control_download(app, 99, DownloadAction::Cancel).message(), "unknown download");
}

TEST_F(DownloadsTest, OpenAndRevealNeedTheFile) {
  const fs::path file = make_file("kept.txt");
  const std::uint64_t kept = start("https://x.example/kept", file);
  const std::uint64_t moved = start("https://x.example/moved", m_dir / "moved.txt");

  EXPECT_TRUE(answer_of(open_download, kept).ok());
  EXPECT_EQ(answer_of(open_download, moved).message(), "that file is no longer where it was saved");
  EXPECT_EQ(answer_of(open_download, 99).message(), "unknown download id");
  EXPECT_TRUE(answer_of(reveal_download, kept).ok());
  EXPECT_EQ(answer_of(reveal_download, moved).message(),
            "that file is no longer where it was saved");
  EXPECT_EQ(answer_of(reveal_download, 99).message(), "unknown download id");
  EXPECT_EQ(pages->calls, (std::vector<std::string>{"open_path " + file.string(),
                                                    "reveal_path " + file.string()}));
  pages->opener_error = "no launcher";
  EXPECT_EQ(answer_of(open_download, kept).message(), "no launcher");
  // No file manager to show it: the user learns where the file is.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(answer_of(reveal_download, kept).message(),
            "no file manager could show it; it is saved at " + file.string());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no launcher"), std::string::npos);
}

TEST_F(DownloadsTest, TheCommandsReadTheirArgumentsBeforeAnyRecord) {
  CommandTable table;
  register_download_control_commands(table);
  Call call{app, "control_download", {{"id", 1}, {"action", "stop"}}, false, {"main", "main"}};
  EXPECT_EQ(table.find("control_download")->handler(call).message(),
            "invalid args `action` for command `control_download`: unknown variant `stop`, "
            "expected one of `pause`, `resume`, `cancel`");
  EXPECT_EQ(table.find("control_download")->mode, RunMode::Task);
  // Both are answered by the desktop, later: they start as tasks and no worker waits.
  for (const char* name : {"open_download", "reveal_download"}) {
    EXPECT_EQ(table.find(name)->mode, RunMode::Task);
    EXPECT_TRUE(table.find(name)->later) << name;
  }
}

TEST_F(DownloadsTest, ARunningDownloadShowsItsProgressFromTheStartToTheEnd) {
  app.take_events();
  const std::uint64_t id =
      record_download_start(app, "main", "https://x.example/f", (m_dir / "f").string(), 4000)
          .value();
  // The start is announced and its record already shows a size and nothing received.
  auto events = app.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main");
  EXPECT_EQ(events[0].event, "downloads-changed");
  EXPECT_EQ(records()[0].received, 0u);
  EXPECT_EQ(records()[0].total, 4000u);

  // The start is written; progress reaches the record and the windows but not the disk.
  const std::string at_start = read_file(profile_dir() / "downloads.json");
  EXPECT_NE(at_start.find(R"("state":"running")"), std::string::npos) << at_start;
  for (std::uint64_t received : {1000u, 1500u}) {
    record_download_progress(app, "main", id, DownloadProgress{received, 4000, 3000});
  }
  EXPECT_EQ(app.take_events().size(), 2u);
  EXPECT_EQ(records()[0].received, 1500u);
  EXPECT_EQ(records()[0].speed, 3000u);
  EXPECT_EQ(records()[0].state, store::DownloadState::Running);
  EXPECT_EQ(read_file(profile_dir() / "downloads.json"), at_start);

  // The end is written, with every byte.
  record_download_end(app, "main", id, store::DownloadOutcome::Succeeded, 4000);
  EXPECT_EQ(records()[0].received, 4000u);
  EXPECT_EQ(records()[0].speed, std::nullopt);
  const std::string at_end = read_file(profile_dir() / "downloads.json");
  EXPECT_NE(at_end.find(R"("state":"done")"), std::string::npos) << at_end;
  EXPECT_NE(at_end.find(R"("received":4000)"), std::string::npos) << at_end;
  app.take_events();
  // Progress that comes after the end changes nothing and says nothing.
  record_download_progress(app, "main", id, DownloadProgress{10, 4000, 1});
  EXPECT_EQ(records()[0].received, 4000u);
  EXPECT_TRUE(app.take_events().empty());
}

TEST(ProgressPacer, TakesAFewUpdatesASecondWithTheRateOverEachInterval) {
  ProgressPacer pacer(1000);
  // The first data shows at once; the rate is measured from it on.
  auto first = pacer.take(1100, 500, 10000);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->received, 500u);
  EXPECT_EQ(first->total, 10000u);
  EXPECT_EQ(first->speed, std::nullopt);
  // Data within the interval waits; the next update carries everything received since.
  for (std::uint64_t at = 1101; at < 1100 + kProgressIntervalMs; at += 10) {
    EXPECT_FALSE(pacer.take(at, 600, 10000).has_value()) << at;
  }
  auto next = pacer.take(1100 + kProgressIntervalMs, 3000, 10000);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->received, 3000u);
  // The rate waits until what the engine held back before the destination has come.
  EXPECT_EQ(next->speed, std::nullopt);
  // Data held back is recorded once the interval is over, also when no more data comes.
  EXPECT_FALSE(pacer.take(1400, 3500, 10000).has_value());
  EXPECT_EQ(pacer.due_in(1400), 1100 + 2 * kProgressIntervalMs - 1400);
  auto held = pacer.take_held(1100 + 2 * kProgressIntervalMs);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->received, 3500u);
  EXPECT_EQ(pacer.due_in(1700), std::nullopt);
  EXPECT_FALSE(pacer.take_held(1800).has_value());
  // A size the server understated is no size at all.
  auto beyond = pacer.take(2000, 20000, 10000);
  ASSERT_TRUE(beyond.has_value());
  EXPECT_EQ(beyond->total, std::nullopt);
  // The rate is measured from the progress taken once the held-back data had come (at 1600).
  EXPECT_EQ(beyond->speed, (20000u - 3500u) * 1000 / 400);
}

// A steady transfer whose data arrives in bursts, as it does over a real network: a large piece
// every half second and crumbs between. The rate shown stays near the true rate once the first
// seconds have passed, where the rate of each interval alone swings from nearly nothing to double.
TEST(ProgressPacer, TheRateOfASteadyTransferHoldsStillThroughBurstsOfData) {
  constexpr std::uint64_t kRate = 1'000'000;  // bytes a second
  ProgressPacer pacer(0);
  std::uint64_t received = 0;
  std::vector<std::uint64_t> shown;
  for (std::uint64_t at = 50; at <= 20'000; at += 50) {
    // Crumbs of 1000 bytes every 50 ms; the rest of each half second comes at once.
    received += (at % 500 == 0) ? kRate / 2 - 9 * 1000 : 1000;
    if (auto progress = pacer.take(at, received, std::nullopt); progress && at >= 2000) {
      ASSERT_TRUE(progress->speed.has_value()) << at;
      shown.push_back(*progress->speed);
    }
  }
  ASSERT_GT(shown.size(), 50u);
  for (std::uint64_t speed : shown) {
    EXPECT_GT(speed, kRate * 85 / 100);
    EXPECT_LT(speed, kRate * 115 / 100);
  }
}

// The engine holds a transfer back until the download has its destination; then what the server
// sent meanwhile comes at once, over several pieces, before the data comes at the server's pace.
// That burst is no speed of the transfer: from its first reading the rate shown is the steady one.
TEST(ProgressPacer, DataHeldBackUntilTheDestinationIsNoBurstOfSpeed) {
  constexpr std::uint64_t kRate = 256 * 1024;  // bytes a second, in pieces of 16 KiB
  constexpr std::uint64_t kPiece = 16 * 1024;
  constexpr std::uint64_t kPieceMs = 1000 * kPiece / kRate;
  struct Case {
    const char* name;
    std::uint64_t held;          // bytes waiting when the destination is settled
    std::uint64_t pieces;        // how many pieces they arrive in
    std::uint64_t piece_gap_ms;  // between those pieces (a busy machine is slower)
  };
  for (const Case& c :
       {Case{"all at once", 600 * 1024, 1, 0}, Case{"in quick pieces", 600 * 1024, 40, 1},
        Case{"on a busy machine", 800 * 1024, 20, 9},
        Case{"a long wait", 2 * 1024 * 1024, 64, 3}}) {
    ProgressPacer pacer(1000);
    std::uint64_t at = 1000 + 30;
    std::uint64_t received = 0;
    std::vector<std::uint64_t> shown;
    auto arrive = [&](std::uint64_t bytes) {
      received += bytes;
      if (auto progress = pacer.take(at, received, std::nullopt); progress && progress->speed) {
        shown.push_back(*progress->speed);
      }
    };
    for (std::uint64_t i = 0; i < c.pieces; ++i, at += c.piece_gap_ms) arrive(c.held / c.pieces);
    for (std::uint64_t end = at + 6000; at < end; at += kPieceMs) arrive(kPiece);
    ASSERT_GT(shown.size(), 15u) << c.name;
    for (std::uint64_t speed : shown) {
      EXPECT_GT(speed, kRate * 3 / 4) << c.name;
      EXPECT_LT(speed, kRate * 5 / 4) << c.name;
    }
  }
}

// A real change of speed shows within a few seconds, and a stall brings the rate down.
TEST(ProgressPacer, TheRateFollowsARealChangeWithinSeconds) {
  ProgressPacer pacer(0);
  std::uint64_t received = 0;
  std::optional<std::uint64_t> speed;
  auto run = [&](std::uint64_t from, std::uint64_t to, std::uint64_t bytes_per_tick) {
    for (std::uint64_t at = from; at <= to; at += kProgressIntervalMs) {
      received += bytes_per_tick;
      if (auto progress = pacer.take(at, received, std::nullopt)) speed = progress->speed;
    }
  };
  run(kProgressIntervalMs, 10'000, 250'000);  // 1 MB/s
  ASSERT_TRUE(speed.has_value());
  EXPECT_NEAR(static_cast<double>(*speed), 1e6, 1e4);
  run(10'000 + kProgressIntervalMs, 20'000, 500'000);  // 2 MB/s
  EXPECT_NEAR(static_cast<double>(*speed), 2e6, 2e5);
  run(20'000 + kProgressIntervalMs, 30'000, 0);  // the server stalls
  EXPECT_LT(*speed, 100'000u);
}

TEST_F(DownloadsTest, ARetryRunsTheSameRecordAgain) {
  const fs::path first_path = m_dir / "f.zip";
  const std::uint64_t id = start("https://x.example/f.zip", first_path);
  const std::uint64_t other = start("https://x.example/g.zip", m_dir / "g.zip");
  ASSERT_TRUE(control_download(app, id, DownloadAction::Cancel).ok());
  app.take_events();

  // The command hands the record's address and id to the engine, with the caller's window.
  ASSERT_TRUE(retry_download(app, id, "main").ok());
  EXPECT_EQ(pages->calls, (std::vector<std::string>{"download_again main https://x.example/f.zip " +
                                                    std::to_string(id)}));
  EXPECT_EQ(retry_download(app, other, "main").message(),
            "only a failed or cancelled download can be retried");
  EXPECT_EQ(retry_download(app, 99, "main").message(), "unknown download id");

  // Once the engine has its destination, the same record runs again in its place.
  const fs::path again = m_dir / "f (1).zip";
  ASSERT_TRUE(record_download_restart(app, id, again.string(), 5000));
  auto list = records();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, id);
  EXPECT_EQ(list[0].state, store::DownloadState::Running);
  EXPECT_EQ(list[0].path, again.string());
  EXPECT_EQ(list[0].file_name, "f (1).zip");
  EXPECT_EQ(list[0].finished_at, std::nullopt);
  EXPECT_EQ(list[0].received, 0u);
  EXPECT_EQ(list[0].total, 5000u);
  EXPECT_EQ(list[0].failure, std::nullopt);
  EXPECT_EQ(store->downloads_next_id(), other);
  EXPECT_EQ(events_named("downloads-changed"), 1);
  EXPECT_NE(read_file(profile_dir() / "downloads.json").find(R"("state":"running")"),
            std::string::npos);
  // It ends like any download.
  record_download_end(app, "main", id, store::DownloadOutcome::Succeeded, 5000);
  EXPECT_EQ(records()[0].state, store::DownloadState::Done);

  // A record that runs or is done is never restarted.
  EXPECT_FALSE(record_download_restart(app, id, again.string()));
  EXPECT_FALSE(record_download_restart(app, other, again.string()));
  EXPECT_FALSE(record_download_restart(app, 99, again.string()));
}

// The tab a download began in, when its view never showed a page: one opened for the download
// closes; a New Tab page the user typed the address into stays, showing the New Tab page again.
TEST_F(DownloadsTest, OnlyATabOpenedForTheDownloadCloses) {
  open_tab("https://x.example/kept");
  const std::string for_download = open_tab("https://x.example/f.zip");
  const std::string typed_into = open_tab("tovrelin//newtab");
  ASSERT_TRUE(navigate_tab_to(app, typed_into, "https://x.example/g.zip").ok());
  ASSERT_EQ(tab(typed_into).url, "https://x.example/g.zip");

  settle_download_only_tab(app, for_download);
  settle_download_only_tab(app, typed_into);
  const auto ids = tab_ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), for_download), 0);
  ASSERT_EQ(std::count(ids.begin(), ids.end(), typed_into), 1);
  const Tab kept = tab(typed_into);
  EXPECT_EQ(kept.url, "tovrelin//newtab");
  EXPECT_TRUE(std::holds_alternative<InternalTarget>(kept.target));
  EXPECT_FALSE(kept.loading);
  // Going forward never starts the download again.
  EXPECT_EQ(kept.entries.size(), 1u);
  EXPECT_TRUE(store->closed_tabs().empty());
  // A tab closed meanwhile is no fault.
  settle_download_only_tab(app, "tab-none");
}

TEST_F(DownloadsTest, TwoRunningDownloadsOfOneNameAreNeverGivenOnePath) {
  DownloadDestinations destinations;
  const std::string wanted = (m_dir / "a.txt").string();
  // Nothing is on disk yet: the engine writes a running download under another name.
  const auto first = destinations.claim(wanted);
  const auto second = destinations.claim(wanted);
  EXPECT_EQ(first, wanted);
  EXPECT_EQ(second, (m_dir / "a (1).txt").string());
  destinations.release(*first);
  EXPECT_EQ(destinations.claim(wanted), wanted);
}

}  // namespace
}  // namespace tov::browser::testing
