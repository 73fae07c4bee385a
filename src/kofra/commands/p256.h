#pragma once

// P-256 (SEC 1 / FIPS 186) through OpenSSL: private scalars, uncompressed public points, ECDH,
// and the HKDF-SHA256 (RFC 5869) that turns a shared secret into a wrapping key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kofra/commands/random_source.h"
#include "kofra/commands/secret.h"

namespace tov::kofra {

inline constexpr std::size_t kP256ScalarSize = 32;
inline constexpr std::size_t kP256PointSize = 65;  // 0x04, X, Y
using P256Point = std::array<std::uint8_t, kP256PointSize>;

// A private scalar in [1, n-1], big-endian; zeroed when dropped.
class P256Scalar {
 public:
  // None when the bytes are not 32, are zero, or are not below the group order.
  static std::optional<P256Scalar> from_bytes(std::span<const std::uint8_t> big_endian);
  // A fresh scalar from the random source; none when the source fails.
  static std::optional<P256Scalar> generate(const RandomSource& random = system_random());

  std::span<const std::uint8_t, kP256ScalarSize> bytes() const { return m_bytes.bytes(); }

 private:
  P256Scalar() = default;
  SymmetricKey m_bytes;  // same size and wiping as a 32-byte key
};

// The public point of a scalar, uncompressed.
P256Point p256_public_point(const P256Scalar& scalar);

// Whether the bytes are an uncompressed point on P-256 (0x04, then X and Y below the field
// prime, satisfying the curve equation). Compressed forms are refused.
bool p256_point_is_valid(std::span<const std::uint8_t> point);

// ECDH: the 32-byte big-endian X coordinate of scalar × point; none when the point is invalid.
std::optional<SymmetricKey> p256_ecdh(const P256Scalar& scalar,
                                      std::span<const std::uint8_t> point);

// HKDF-SHA256 with a 32-byte output.
std::optional<SymmetricKey> hkdf_sha256_32(std::span<const std::uint8_t> input_key,
                                           std::span<const std::uint8_t> salt,
                                           std::string_view info);
// HKDF-SHA256 of any output length, for known-answer tests.
bool hkdf_sha256(std::span<const std::uint8_t> input_key, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out);

}  // namespace tov::kofra
