// Kills a process in the middle of atomic writes, many times, and checks that every file is
// always either the last finished write or the one in progress, and complete.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

#include "base/atomic_file.h"
#include "base/strict_json.h"
#include "crash_content.h"
#include "temp_dir.h"

namespace tov::store {
namespace {

using tov::testing::crash_content;
using tov::testing::crash_file_name;
using tov::testing::kCrashFiles;
using tov::testing::TempDir;

struct Writer {
  pid_t pid = -1;
  int out = -1;
};

Writer start_writer(const std::filesystem::path& folder) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execl(STORE_CRASH_WRITER, STORE_CRASH_WRITER, folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Reads everything the writer reported (it is dead, so the pipe ends).
std::string drain(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
  return all;
}

// The generation a file holds, after checking that its text is exactly that generation's.
std::optional<std::uint64_t> whole_generation(int file, const std::string& text) {
  auto doc = parse_strict_json(text);
  if (!doc || !doc->is_object() || !(*doc)["generation"].is_number_unsigned()) return std::nullopt;
  auto generation = (*doc)["generation"].get<std::uint64_t>();
  if (text != crash_content(file, generation)) return std::nullopt;
  return generation;
}

TEST(AtomicWriteCrash, KilledWritersLeaveOldOrNewFiles) {
  TempDir dir;
  for (int file = 0; file < kCrashFiles; ++file) {
    ASSERT_TRUE(write_json_atomic(dir / crash_file_name(file), crash_content(file, 0)).ok());
  }
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> delay_us(200, 40'000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int rounds = 0;
  int kills_mid_run = 0;
  int torn_temporaries = 0;  // kills that landed inside a write (a temporary file was left)
  for (; rounds < 60 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    // Each round starts from what the last one left, so kills land at every stage.
    std::array<std::uint64_t, kCrashFiles> before{};
    for (int file = 0; file < kCrashFiles; ++file) {
      auto g = whole_generation(file, dir.read(crash_file_name(file)));
      ASSERT_TRUE(g.has_value()) << "round " << rounds << " file " << file;
      before[file] = *g;
      std::filesystem::remove(dir / (crash_file_name(file) + ".tmp"));
    }
    Writer writer = start_writer(dir.path());
    ASSERT_GT(writer.pid, 0);
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(::kill(writer.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
    if (WIFSIGNALED(status)) ++kills_mid_run;
    for (int f = 0; f < kCrashFiles; ++f) {
      if (dir.exists(crash_file_name(f) + ".tmp")) ++torn_temporaries;
    }
    ASSERT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 127) << "writer did not start";
    std::istringstream reports(drain(writer.out));
    ::close(writer.out);

    // A new writer starts again at generation 1; `finished` is the last whole write it
    // reported for each file, none when it reported none.
    std::array<std::optional<std::uint64_t>, kCrashFiles> finished{};
    std::uint64_t generation;
    int file;
    while (reports >> generation >> file) finished[file] = generation;

    for (int f = 0; f < kCrashFiles; ++f) {
      std::string text = dir.read(crash_file_name(f));
      auto held = whole_generation(f, text);
      ASSERT_TRUE(held.has_value())
          << "round " << rounds << ": file " << f << " is torn (" << text.size() << " bytes)";
      std::uint64_t last = finished[f].value_or(0);
      bool old_content = finished[f] ? *held == last : *held == before[f];
      bool new_content = *held == last + 1;
      EXPECT_TRUE(old_content || new_content)
          << "round " << rounds << " file " << f << " holds generation " << *held;
    }
  }
  RecordProperty("rounds", rounds);
  RecordProperty("kills_inside_a_write", torn_temporaries);
  std::printf("%d rounds, %d kills inside a write\n", rounds, torn_temporaries);
  EXPECT_GE(rounds, 10);
  EXPECT_GT(kills_mid_run, 0);
}

}  // namespace
}  // namespace tov::store
