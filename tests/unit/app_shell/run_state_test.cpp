/*
 * Checks the run record, a small JSON file that tells the next start how the previous run ended
 * and which version it was. A start first reads the old record as the previous run, then replaces
 * it with an "unclean" one; a clean exit later changes that word, once. A run that dies in between
 * therefore leaves "unclean" behind. A record that cannot be used counts as an unknown run rather
 * than as an error.
 */
#include "store/run_state.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/deferred_writer.h"

#include "support/fake_app.h"
#include "support/eventually.h"
#include "temp_dir.h"

namespace tov {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Compared with everything captured from stderr, so the text and its newline must match exactly.
constexpr const char* kWarning =
    "tovrelin: could not read the previous run's record; treating it as unknown\n";

struct ReadCase {
  const char* name;
  std::string content;
  PreviousRun expected;
  bool warns;
};

TEST(RunRecord, ReadingTable) {
  // An empty `expected` is the unknown run without a version. `started_version` is preferred to
  // `version`: 0.8.0 with 0.9.1 gives 0.9.1. One bad key rejects the whole record, so a valid
  // "clean" is lost when the version is the number 5. Bytes that are not UTF-8 are the one
  // rejected case here without a warning.
  const ReadCase cases[] = {
      {"clean with only version",
       R"({"outcome":"clean","version":"0.9.0"})",
       {RunOutcome::Clean, "0.9.0"},
       false},
      {"started_version wins",
       R"({"outcome":"unclean","version":"0.8.0","started_version":"0.9.1"})",
       {RunOutcome::Unclean, "0.9.1"},
       false},
      {"null versions",
       R"({"outcome":"unknown","version":null,"started_version":null})",
       {RunOutcome::Unknown, std::nullopt},
       false},
      {"extra key skipped",
       R"( {"note":[1,{"a":2}],"outcome":"clean","started_version":"1.0.0"} )",
       {RunOutcome::Clean, "1.0.0"},
       false},
      {"unknown outcome word", R"({"outcome":"crashed"})", {}, true},
      {"outcome in capitals", R"({"outcome":"Clean"})", {}, true},
      {"outcome missing", R"({"version":"1.0.0"})", {}, true},
      {"outcome null", R"({"outcome":null})", {}, true},
      {"version of another kind", R"({"outcome":"clean","version":5})", {}, true},
      {"key twice", R"({"outcome":"clean","outcome":"unclean"})", {}, true},
      {"trailing text", R"({"outcome":"clean"} x)", {}, true},
      {"not an object", R"(["clean"])", {}, true},
      {"not JSON", "clean", {}, true},
      {"not UTF-8", "{\"outcome\":\"clean\",\"version\":\"\xff\"}", {}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_text(dir / "run.json", c.content);
    ::testing::internal::CaptureStderr();
    PreviousRun previous = read_previous_run(dir / "run.json");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(previous, c.expected) << c.name;
    EXPECT_EQ(err, c.warns ? kWarning : "") << c.name;
  }
}

TEST(RunRecord, MissingOrUnreadableFileIsUnknownInSilence) {
  TempDir dir;
  // A directory under the file's name: the path exists but cannot be read as a file.
  std::filesystem::create_directory(dir / "folder.json");
  for (const auto& path : {dir / "run.json", dir / "folder.json"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_previous_run(path), PreviousRun{});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST(RunRecord, WrittenBytesAreCompact) {
  // The fields are the outcome, the previous run's version and this run's version. A missing
  // version is written as null, not left out.
  EXPECT_EQ(run_file_json({RunOutcome::Unclean, std::nullopt, "1.0.0-preview.12"}),
            R"({"outcome":"unclean","version":null,"started_version":"1.0.0-preview.12"})");
  EXPECT_EQ(run_file_json({RunOutcome::Clean, "0.9.0", "1.0.0"}),
            R"({"outcome":"clean","version":"0.9.0","started_version":"1.0.0"})");
}

TEST(RunRecord, StartWritesUncleanAndKeepsThePreviousVersion) {
  TempDir dir;
  const auto data_dir = dir / "profile" / "nested";  // created by the write
  // The record is written on the writer's thread at once, without waiting out its delay.
  DeferredWriter writer(std::chrono::hours(1));
  PreviousRun first = begin_run_record(data_dir, writer);
  EXPECT_EQ(first, PreviousRun{});
  // The write happens on another thread, so the test polls for the file. With a delay of an hour,
  // it would not appear in time if the write were merely queued.
  testing::eventually([&] { return std::filesystem::exists(data_dir / "run.json"); });
  EXPECT_EQ(
      read_text(data_dir / "run.json"),
      R"({"outcome":"unclean","version":null,"started_version":")" + running_version() + R"("})");

  // A run killed after start: the next one reads "unclean" with the killed run's version.
  PreviousRun second = begin_run_record(data_dir, writer);
  // Waits for the second write, so that the check for a leftover temporary file does not run in
  // the middle of it.
  writer.flush();
  EXPECT_EQ(second, (PreviousRun{RunOutcome::Unclean, running_version()}));
  EXPECT_FALSE(std::filesystem::exists(data_dir / "run.json.tmp"));
}

TEST(RunRecord, RunningVersionComesFromTheBuild) {
  // A fixed text, so it has to be changed together with the build's version.
  EXPECT_EQ(running_version(), "1.0.0-preview.12");
}

TEST(RunRecord, FirstExitWritesCleanOnceAndTheAnswerFollowsThePreviousRun) {
  TempDir dir;
  // Holds both versions; the previous run is the one that wrote `started_version`, hence 0.9.0
  // below.
  write_text(dir / "run.json",
             R"({"outcome":"clean","version":"0.8.0","started_version":"0.9.0"})");
  testing::FakeApp app;
  DeferredWriter writer(std::chrono::hours(1));
  PreviousRun previous = begin_run_record(dir.path(), writer);
  // Without the flush, `at_start` could still be the record written above.
  writer.flush();
  const std::string at_start = read_text(dir / "run.json");

  ::testing::internal::CaptureStderr();
  register_run_state(app, dir.path(), previous);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[RUN] previous run: Clean (version 0.9.0)\n");
  EXPECT_EQ(previous_run_json(app.state<RunStateHandle>().previous()).dump(),
            R"({"outcome":"clean","version":"0.9.0"})");

  record_clean_exit(app);
  const std::string at_exit = read_text(dir / "run.json");
  // `version` stays that of the previous run, while `started_version` names the run now ending.
  EXPECT_EQ(at_exit, R"({"outcome":"clean","version":"0.9.0","started_version":")" +
                         running_version() + R"("})");
  // Only the outcome differs from what the start wrote.
  std::string expected_start = at_exit;
  // The quoted word is 7 characters long, and its first occurrence is the outcome value. Swapping
  // it back must give exactly the text written at the start.
  expected_start.replace(expected_start.find("\"clean\""), 7, "\"unclean\"");
  EXPECT_EQ(at_start, expected_start);

  // A second exit event finds the slot empty and leaves the file alone.
  write_text(dir / "run.json", "sentinel");
  record_clean_exit(app);
  // Any second write would have replaced this text.
  EXPECT_EQ(read_text(dir / "run.json"), "sentinel");
}

TEST(RunRecord, UnknownPreviousRunLineAndAnswer) {
  TempDir dir;
  testing::FakeApp app;
  ::testing::internal::CaptureStderr();
  register_run_state(app, dir.path(), PreviousRun{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[RUN] previous run: Unknown (version unknown)\n");
  EXPECT_EQ(previous_run_json(app.state<RunStateHandle>().previous()).dump(),
            R"({"outcome":"unknown","version":null})");
  // A handle that was never registered gives the same answer as an unknown previous run.
  EXPECT_EQ(previous_run_json(RunStateHandle{}.previous()).dump(),
            R"({"outcome":"unknown","version":null})");
}

}  // namespace
}  // namespace tov
