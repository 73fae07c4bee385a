#pragma once

// The keyring on the freedesktop Secret Service (libsecret over the session bus).
//
// Entries carry the attributes `service`, `username` and `target` ("default"), which name
// them, and `application`, which names this layer. An operation that finds its entry (or, for
// a write, the default collection) locked asks the Secret Service to unlock it, which raises the
// desktop's own prompt, once; while the prompt is up the calling thread waits for the answer.
// When the user declines, the entry is an error (locked), never "no entry".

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
