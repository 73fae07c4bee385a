// The browser's folders and files are readable by the user alone, whatever the file-creation
// mask, and a start takes back what older builds left open.

#include "base/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"

namespace tov {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tov-private-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    // The widest mask: whatever the browser does not restrict itself is open to everyone.
    old_mask = ::umask(0);
  }
  void TearDown() override {
    ::umask(old_mask);
    fs::remove_all(dir);
  }
  fs::path dir;
  mode_t old_mask = 0;
};

TEST_F(PrivateFiles, WritesAndTheFoldersTheyMakeAreTheUsersAlone) {
  const fs::path target = dir / "share" / "app" / "history.json";
  ASSERT_TRUE(write_json_atomic(target, "{}").ok());
  EXPECT_EQ(mode_of(dir / "share"), 0700u);
  EXPECT_EQ(mode_of(dir / "share" / "app"), 0700u);
  EXPECT_EQ(mode_of(target), 0600u);

  // A temporary file an older write left open keeps no say over the new file's mode.
  const fs::path session = dir / "share" / "app" / "session.json";
  std::ofstream(dir / "share" / "app" / "session.json.tmp") << "left over";
  ::chmod((dir / "share" / "app" / "session.json.tmp").c_str(), 0666);
  ASSERT_TRUE(write_json_atomic(session, "{}").ok());
  EXPECT_EQ(mode_of(session), 0600u);

  // Folders that already exist are not the write's to change.
  fs::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  ASSERT_TRUE(write_json_atomic(dir / "open" / "x.json", "{}").ok());
  EXPECT_EQ(mode_of(dir / "open"), 0755u);
  EXPECT_EQ(mode_of(dir / "open" / "x.json"), 0600u);
}

TEST_F(PrivateFiles, AStartTightensTheFolderAndTheFilesInIt) {
  const fs::path folder = dir / "app";
  fs::create_directories(folder / "profiles");
  std::ofstream(folder / "history.json") << "{}";
  std::ofstream(dir / "outside.txt") << "not the browser's";
  ::chmod(folder.c_str(), 0755);
  ::chmod((folder / "profiles").c_str(), 0775);
  ::chmod((folder / "history.json").c_str(), 0644);
  ::chmod((dir / "outside.txt").c_str(), 0644);
  fs::create_symlink(dir / "outside.txt", folder / "link");

  ASSERT_TRUE(tighten_private_folder(folder).ok());
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "profiles"), 0700u);
  EXPECT_EQ(mode_of(folder / "history.json"), 0600u);
  // A link is not followed out of the folder.
  EXPECT_EQ(mode_of(dir / "outside.txt"), 0644u);

  // A folder that does not exist yet is made so.
  ASSERT_TRUE(tighten_private_folder(dir / "new" / "app").ok());
  EXPECT_EQ(mode_of(dir / "new"), 0700u);
  EXPECT_EQ(mode_of(dir / "new" / "app"), 0700u);
}

}  // namespace
}  // namespace tov
