/*
 * Makes an id from 16 random bytes, or from the clock when those cannot be had, stamps the UUID
 * version and variant bits and prints it as 36 characters.
 */
#include "kofra/repository/item_id.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace tov::kofra {

std::string new_item_id(const RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (!random.fill(bytes)) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    unsigned __int128 value = nanos > 0 ? static_cast<unsigned __int128>(nanos) : 0;
    // Lowest byte first; a clock before the epoch counts as 0.
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(value & 0xFF);
      value >>= 8;
    }
  }
  // Version 4 goes in the high half of byte 6 and the variant bits 10 atop byte 8: 0xFF becomes
  // 0x4F and 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kDigits[bytes[i] >> 4];
    id += kDigits[bytes[i] & 0x0F];
  }
  return id;
}

}  // namespace tov::kofra
