/*
 * Converts between hexadecimal text, bytes and keys for the tests, and gives them one shared copy
 * of the key chain fixture.
 */
#pragma once

// Shared by the vault tests: hexadecimal fixtures and a random source that fails.

#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "kofra/commands/random_source.h"
#include "kofra/commands/secret.h"

namespace tov::kofra::testing {

inline std::vector<std::uint8_t> unhex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

inline std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Expects 64 hex digits, which give the 32 bytes that the fixed-size span needs.
inline SymmetricKey key_of(std::string_view hex_text) {
  auto bytes = unhex(hex_text);
  return SymmetricKey(std::span<const std::uint8_t, 32>(bytes.data(), 32));
}

// Returns a view and copies nothing, so the text must outlive the span.
inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline const Json& key_chain_fixture() {
  // The static is initialised on the first call, so the file is read and parsed once per program
  // and later calls return the same object.
  static const Json fixture = [] {
    std::ifstream in(std::string(KOFRA_FIXTURES) + "/key_chain.json");
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
  }();
  return fixture;
}

// Leaves the buffer untouched and reports failure, which lets a test reach the error path of key
// generation.
class FailingRandom final : public RandomSource {
 public:
  bool fill(std::span<std::uint8_t>) const override { return false; }
};

}  // namespace tov::kofra::testing
