/*
 * Reads the system clock, so a later call may return less once the clock is set back.
 */
#include "base/clock.h"

#include <chrono>

namespace tov {

std::uint64_t now_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace tov
