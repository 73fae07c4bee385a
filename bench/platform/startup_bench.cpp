// Time from starting the program to the first message of its interface, over several starts.
//   startup_bench <path to tovrelin> [runs]
// The program runs with TOVRELIN_TRACE set (a test build prints its milestones) and a
// throwaway profile; each start is ended once its interface has spoken.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/timing.h"

// Spawns the given program repeatedly and takes the time at which two trace lines show up on its
// standard error. Main points the environment at an empty profile folder, makes one uncounted
// start, then gathers the milestones of the counted ones and prints their medians. A start that
// misses a milestone adds no sample for it, so n can be below the number of runs.
extern char** environ;

using tov::bench::Clock;
using tov::bench::median;

namespace {

struct Milestones {
  // Milliseconds since just before the spawn; -1 stands for a milestone not seen, which main
  // leaves out of the medians.
  double setup_done = -1;
  double first_message = -1;
};

Milestones one_start(const std::string& program) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  auto start = Clock::now();
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy; if this one stayed open, read could not report end of file once
  // the child is gone.
  close(pipe_fds[1]);
  Milestones m;
  if (rc != 0) {
    close(pipe_fds[0]);
    return m;
  }
  std::string buffer;
  auto deadline = start + std::chrono::seconds(60);
  while (m.first_message < 0 && Clock::now() < deadline) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    // The 200 ms limit brings a silent program back to the deadline check in the loop's condition.
    if (poll(&p, 1, 200) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    buffer.append(chunk, static_cast<size_t>(n));
    // The search covers all text so far, so a marker split between two reads is still found; two
    // markers arriving in one read get the same time.
    if (m.setup_done < 0 && buffer.find("[TRACE] set-up done") != std::string::npos)
      m.setup_done = now;
    if (buffer.find("[TRACE] call ") != std::string::npos) m.first_message = now;
  }
  kill(pid, SIGTERM);
  int status = 0;
  // Waits for the child to end, so the next start does not share the profile with it.
  waitpid(pid, &status, 0);
  close(pipe_fds[0]);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_bench <path to tovrelin> [runs]\n");
    return 2;
  }
  std::string program = std::filesystem::absolute(argv[1]).string();
  int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  auto root = std::filesystem::temp_directory_path() / "tovrelin-startup-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "home");
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("TOVRELIN_TRACE", "1", 1);
  one_start(program);  // warm-up: the profile exists from here on
  std::vector<double> setup, first;
  for (int i = 0; i < runs; ++i) {
    Milestones m = one_start(program);
    if (m.setup_done >= 0) setup.push_back(m.setup_done);
    if (m.first_message >= 0) first.push_back(m.first_message);
  }
  std::printf("starts: %d (one warm-up before)\n", runs);
  std::printf("start to set-up done           median %.0f ms (n=%zu)\n", median(setup),
              setup.size());
  std::printf("start to first interface call  median %.0f ms (n=%zu)\n", median(first),
              first.size());
  std::filesystem::remove_all(root);
  return first.empty() ? 1 : 0;
}
