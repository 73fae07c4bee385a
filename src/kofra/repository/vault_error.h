#pragma once

// The one error of the vault's backend client and key code. Its text is what a vault command
// answers when it fails with it.

#include <cstdint>
#include <string>
#include <utility>

#include "base/result.h"

namespace tov::kofra {

enum class VaultErrorKind : std::uint8_t {
  Malformed,           // a fixed detail
  Decrypt,             // nothing
  UnsupportedKeyType,  // a fixed detail
  RandomUnavailable,   // nothing
  Refused,             // HTTP status and body
  Failed,              // a fixed sentence
};

struct VaultError {
  VaultErrorKind kind = VaultErrorKind::Failed;
  std::string detail;  // the detail or sentence; the body of a refused write
  std::uint16_t status = 0;

  static VaultError malformed(std::string detail) {
    return {VaultErrorKind::Malformed, std::move(detail)};
  }
  static VaultError decrypt() { return {VaultErrorKind::Decrypt, {}}; }
  static VaultError unsupported_key_type(std::string detail) {
    return {VaultErrorKind::UnsupportedKeyType, std::move(detail)};
  }
  static VaultError random_unavailable() { return {VaultErrorKind::RandomUnavailable, {}}; }
  static VaultError refused(std::uint16_t status, std::string body) {
    return {VaultErrorKind::Refused, std::move(body), status};
  }
  static VaultError failed(std::string sentence) {
    return {VaultErrorKind::Failed, std::move(sentence)};
  }

  std::string text() const;
  bool operator==(const VaultError&) const = default;
};

// A value or a `VaultError`.
template <typename T>
class VaultResult : public Result<T, VaultError> {
 public:
  using Result<T, VaultError>::Result;
  std::string text() const { return this->error().text(); }
};

struct VaultDone {};
using VaultStatusResult = VaultResult<VaultDone>;

}  // namespace tov::kofra
