// Writes the crash test's files over and over through the atomic write, reporting each
// finished write on standard output ("<generation> <file>\n") until it is killed.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "crash_content.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path folder = argv[1];
  for (std::uint64_t generation = 1;; ++generation) {
    for (int file = 0; file < tov::testing::kCrashFiles; ++file) {
      auto status = tov::write_json_atomic(folder / tov::testing::crash_file_name(file),
                                           tov::testing::crash_content(file, generation));
      if (!status.ok()) return 1;
      std::string line = std::to_string(generation) + " " + std::to_string(file) + "\n";
      if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return 1;
      }
    }
  }
}
