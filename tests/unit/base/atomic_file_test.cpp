/*
 * Checks that write_json_atomic leaves the exact new bytes at the target and no temporary sibling
 * beside it, and that a failure comes back as a status and is also told on stderr. It checks as
 * well that read_file_bytes keeps a missing file apart from one it cannot read. Each test works in
 * a fresh folder under /tmp.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tov {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tov-atomic-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string read(const fs::path& p) {
    auto bytes = read_file_bytes(p);
    return bytes.ok() && bytes->has_value() ? **bytes : std::string("<none>");
  }
  fs::path dir;
};

TEST_F(AtomicFile, TempSiblingNames) {
  EXPECT_EQ(temp_sibling("/a/settings.json", "json.tmp"), fs::path("/a/settings.json.tmp"));
  EXPECT_EQ(temp_sibling("/a/noext", "json.tmp"), fs::path("/a/noext.json.tmp"));
  // The extension is replaced, not added to: with "tmp" the .json is lost, while "json.tmp" above
  // keeps it.
  EXPECT_EQ(temp_sibling("/a/pending-update.json", "tmp"), fs::path("/a/pending-update.tmp"));
}

TEST_F(AtomicFile, WritesExactBytesCreatingFolders) {
  fs::path target = dir / "deep" / "er" / "history.json";
  ASSERT_TRUE(write_json_atomic(target, "{\"entries\":[]}").ok());
  EXPECT_EQ(read(target), "{\"entries\":[]}");
  EXPECT_FALSE(fs::exists(dir / "deep" / "er" / "history.json.tmp"));
  ASSERT_TRUE(write_json_atomic(target, "").ok());
  EXPECT_EQ(read(target), "");
}

TEST_F(AtomicFile, ReplacesALeftoverTemporaryFile) {
  fs::path target = dir / "closed.json";
  // Being longer than "{}", the leftover would show its tail after the new bytes if it were not
  // cut first.
  std::ofstream(dir / "closed.json.tmp") << "garbage that is longer than the new content";
  ASSERT_TRUE(write_json_atomic(target, "{}").ok());
  EXPECT_EQ(read(target), "{}");
  EXPECT_FALSE(fs::exists(dir / "closed.json.tmp"));
}

TEST_F(AtomicFile, FailedRenameIsReportedAndCleansUp) {
  fs::path target = dir / "settings.json";
  // A file cannot be renamed over a folder, so the save fails at its last step, when the temporary
  // file already exists.
  fs::create_directories(target / "child");  // a folder where the file should be
  ::testing::internal::CaptureStderr();
  Status status = write_json_atomic(target, "{}");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(status.ok());
  // Searching backwards from position 0 can only match at the start, so this tests a prefix.
  EXPECT_EQ(err.rfind("tovrelin: could not save " + target.string() + ": ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
  EXPECT_TRUE(fs::is_directory(target / "child"));
}

TEST_F(AtomicFile, FailedFolderCreationIsReported) {
  // No folder can be made beneath a plain file, whatever rights the user has.
  std::ofstream(dir / "file") << "x";
  ::testing::internal::CaptureStderr();
  Status status = write_json_atomic(dir / "file" / "sub" / "a.json", "{}");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(status.ok());
  EXPECT_NE(err.find("tovrelin: could not save "), std::string::npos);
}

TEST_F(AtomicFile, ReadDistinguishesMissingFromUnreadable) {
  auto missing = read_file_bytes(dir / "nothing.json");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  auto folder = read_file_bytes(dir);
  EXPECT_FALSE(folder.ok());
}

}  // namespace
}  // namespace tov
