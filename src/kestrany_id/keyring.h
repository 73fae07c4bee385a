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

// Whether an operation that meets a locked keyring may ask the desktop to unlock it. Work that a
// page starts on its own never may: no page alone raises the keyring prompt.
enum class Prompting { Allowed, Never };

class Keyring {
 public:
  virtual ~Keyring() = default;

  // Writes the secret, replacing the secret of an existing entry with the same names.
  KeyringStatus set(const std::string& service, const std::string& account,
                    const std::string& secret, Prompting prompting = Prompting::Allowed) {
    return write(service, account, secret, prompting);
  }
  // The secret, or NoEntry when the entry does not exist.
  KeyringResult<std::string> get(const std::string& service, const std::string& account,
                                 Prompting prompting = Prompting::Allowed) {
    return read(service, account, prompting);
  }
  // Deletes the entry, or answers NoEntry when it does not exist.
  KeyringStatus remove(const std::string& service, const std::string& account,
                       Prompting prompting = Prompting::Allowed) {
    return erase(service, account, prompting);
  }

  // The user acted (Unlock, Try again, a sign-in): a declined unlock prompt may be raised again.
  // Until then, an operation that meets the locked keyring fails at once, without a prompt. A
  // task run again once the prompt was answered does not count as acting again.
  virtual void forget_declined_unlock() {}

 protected:
  virtual KeyringStatus write(const std::string& service, const std::string& account,
                              const std::string& secret, Prompting prompting) = 0;
  virtual KeyringResult<std::string> read(const std::string& service, const std::string& account,
                                          Prompting prompting) = 0;
  virtual KeyringStatus erase(const std::string& service, const std::string& account,
                              Prompting prompting) = 0;
};

// Another keyring as work a page started on its own reaches it: the same entries, but a locked
// keyring is an error at once and never raises the unlock prompt.
class PromptlessKeyring final : public Keyring {
 public:
  explicit PromptlessKeyring(Keyring& inner) : m_inner(inner) {}

 protected:
  KeyringStatus write(const std::string& service, const std::string& account,
                      const std::string& secret, Prompting) override {
    return m_inner.set(service, account, secret, Prompting::Never);
  }
  KeyringResult<std::string> read(const std::string& service, const std::string& account,
                                  Prompting) override {
    return m_inner.get(service, account, Prompting::Never);
  }
  KeyringStatus erase(const std::string& service, const std::string& account, Prompting) override {
    return m_inner.remove(service, account, Prompting::Never);
  }

 private:
  Keyring& m_inner;
};

// Deletes the entry; a missing entry counts as done. Other errors are handed back unchanged.
inline KeyringStatus remove_if_present(Keyring& keyring, const std::string& service,
                                       const std::string& account,
                                       Prompting prompting = Prompting::Allowed) {
  auto removed = keyring.remove(service, account, prompting);
  if (!removed && removed.error().no_entry()) return keyring_done();
  return removed;
}

}  // namespace tov::keyring
