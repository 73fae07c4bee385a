/*
 * Backs RandomSource with OpenSSL's generator through one stateless object shared by the process.
 */
#include "kofra/commands/random_source.h"

#include <openssl/rand.h>

#include <climits>

namespace tov::kofra {
namespace {

class SystemRandom final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t> out) const override {
    // RAND_bytes takes an int length; a larger span is refused instead of narrowed.
    if (out.size() > static_cast<std::size_t>(INT_MAX)) return false;
    if (out.empty()) return true;
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
  }
};

}  // namespace

const RandomSource& system_random() {
  static const SystemRandom source;
  return source;
}

}  // namespace tov::kofra
