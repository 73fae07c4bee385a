#pragma once

#include <cstdint>

namespace tov {

// Wall-clock milliseconds since the Unix epoch, the fraction of a millisecond dropped; 0 when
// the clock is set before the epoch.
std::uint64_t now_ms();

}  // namespace tov
