#pragma once

// SHA-256 (FIPS 180-4) through OpenSSL, and the lowercase hexadecimal form of bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tov {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256_digest(std::string_view bytes);

// Two lowercase hexadecimal digits per byte, in byte order.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// lower_hex(sha256_digest(bytes)): 64 characters.
std::string sha256_hex(std::string_view bytes);

}  // namespace tov
