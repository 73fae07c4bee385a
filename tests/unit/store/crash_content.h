#pragma once

// The content the crash writer puts in its files: each generation of each file has one exact,
// recomputable text, so a torn or mixed file cannot pass for a whole one.

#include <cstdint>
#include <string>

namespace tov::testing {

inline constexpr int kCrashFiles = 3;
// Roughly a settings file, a download list and a full history.
inline constexpr std::size_t kCrashFileSizes[kCrashFiles] = {600, 60'000, 900'000};

inline std::string crash_file_name(int file) {
  return "file" + std::to_string(file) + ".json";
}

inline std::string crash_content(int file, std::uint64_t generation) {
  std::size_t size = kCrashFileSizes[file] + generation % 97;
  std::string payload(size, 'a');
  for (std::size_t i = 0; i < size; ++i) {
    payload[i] = static_cast<char>('a' + (generation * 31 + i * 7 + file) % 26);
  }
  return "{\"generation\":" + std::to_string(generation) + ",\"payload\":\"" + payload + "\"}";
}

}  // namespace tov::testing
