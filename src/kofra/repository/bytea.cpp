/*
 * Converts between raw bytes and the backend's hexadecimal text; decoding reports malformed text
 * as an error and never returns a partial result.
 */
#include "kofra/repository/bytea.h"

namespace tov::kofra {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

VaultResult<std::vector<std::uint8_t>> decode_bytea(std::string_view text) {
  // Only a lower-case `x` counts as the prefix. Empty text, or the prefix alone, decodes to no
  // bytes.
  if (text.size() >= 2 && text[0] == '\\' && text[1] == 'x') text.remove_prefix(2);
  if (text.size() % 2 != 0) return VaultError::malformed("bytea had an odd number of hex digits");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return VaultError::malformed("bytea was not hex");
    // `4f` gives 4 and 15, so the byte is 4 * 16 + 15 = 79.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "\\x";
  text.reserve(2 + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

}  // namespace tov::kofra
