#pragma once

// The keyring on the freedesktop Secret Service (libsecret over the session bus).
//
// Entries carry the attributes `service`, `username` and `target` ("default"), which name
// them, and `application`, which names this layer. Reads and deletes search with unlocking
// off: a matching entry that is still locked is an error, never "no entry", and a write to a
// locked collection is refused rather than raising an unlock prompt from a worker thread.

#include "kestrany_id/keyring.h"

namespace tov::keyring {

class SecretServiceKeyring final : public Keyring {
 public:
  KeyringStatus set(const std::string& service, const std::string& account,
                    const std::string& secret) override;
  KeyringResult<std::string> get(const std::string& service, const std::string& account) override;
  KeyringStatus remove(const std::string& service, const std::string& account) override;
};

}  // namespace tov::keyring
