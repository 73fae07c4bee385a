#pragma once

// The system keyring as the sign-in and the vault use it: one text secret per entry, an entry
// named by a service and an account. Toolkit-free; the Secret Service implementation is in
// secret_service_keyring.h, tests use an in-memory one (tests/support/memory_keyring.h).
//
// Every call blocks (D-Bus round trips, possibly a slow keyring daemon): never call it on the
// main thread.

#include <string>

#include "base/result.h"

namespace tov::keyring {

enum class KeyringFault {
  NoEntry,      // no entry has that service and account
  Unavailable,  // the keyring could not be reached (no session bus, no Secret Service)
  Locked,       // the entry (or the collection a write would go to) is locked
  Ambiguous,    // several entries have that service and account
  Failed,       // any other failure of the keyring
};

struct KeyringError {
  KeyringFault fault = KeyringFault::Failed;
  std::string cause;  // the keyring's own description, lower case, no final period

  bool no_entry() const { return fault == KeyringFault::NoEntry; }
};

// A value or a keyring error.
template <typename T>
using KeyringResult = Result<T, KeyringError>;

using KeyringStatus = KeyringResult<Unit>;
inline KeyringStatus keyring_done() {
  return Unit{};
}

class Keyring {
 public:
  virtual ~Keyring() = default;

  // Writes the secret, replacing the secret of an existing entry with the same names.
  virtual KeyringStatus set(const std::string& service, const std::string& account,
                            const std::string& secret) = 0;
  // The secret, or NoEntry when the entry does not exist.
  virtual KeyringResult<std::string> get(const std::string& service,
                                         const std::string& account) = 0;
  // Deletes the entry, or answers NoEntry when it does not exist.
  virtual KeyringStatus remove(const std::string& service, const std::string& account) = 0;
};

// Deletes the entry; a missing entry counts as done. Other errors are handed back unchanged.
inline KeyringStatus remove_if_present(Keyring& keyring, const std::string& service,
                                       const std::string& account) {
  auto removed = keyring.remove(service, account);
  if (!removed && removed.error().no_entry()) return keyring_done();
  return removed;
}

}  // namespace tov::keyring
