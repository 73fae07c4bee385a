#pragma once

// The windows of this run's start: the first window and those its restore opened for the
// stored session. The crash banner speaks of the previous run's end there alone: a window the
// user opens later in the run is no window of the start. Managed state.

#include <atomic>
#include <cstdint>
#include <limits>

namespace tov {

class StartWindows {
 public:
  // The start is over, its restore done: the windows numbered up to `last` (the window
  // manager's count then) are its own.
  void close(std::uint64_t last) {
    std::uint64_t open = kOpen;
    m_last.compare_exchange_strong(open, last);
  }
  // Whether the window of that number is one of the start's: every window is until the start
  // is over, as none but its own can be open by then.
  bool holds(std::uint64_t number) const { return number <= m_last.load(); }
  bool closed() const { return m_last.load() != kOpen; }

 private:
  static constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max();
  std::atomic<std::uint64_t> m_last{kOpen};
};

}  // namespace tov
