#include "base/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace tov {

Sha256Digest sha256_digest(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    // Only an out-of-memory condition inside OpenSSL gets here; a wrong digest would be worse.
    std::abort();
  }
  return digest;
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  return lower_hex(sha256_digest(bytes));
}

}  // namespace tov
