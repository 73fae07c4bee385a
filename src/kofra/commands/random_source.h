#pragma once

// The operating system's random source for keys and nonces. Its failure is reported, never
// papered over with a weaker source; tests hand in a source that fails.

#include <cstdint>
#include <span>

namespace tov::kofra {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills all of `out`; false when the source cannot deliver.
  virtual bool fill(std::span<std::uint8_t> out) const = 0;
};

// OpenSSL's RAND_bytes, seeded from getrandom.
const RandomSource& system_random();

}  // namespace tov::kofra
