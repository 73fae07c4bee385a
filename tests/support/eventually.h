#pragma once

// Waits, polling, for something another thread does: true as soon as `done` holds, false if it
// still does not after `limit`.

#include <chrono>
#include <thread>

namespace tov::testing {

template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace tov::testing
