#pragma once

// The keyring on the freedesktop Secret Service (libsecret over the session bus).
//
// Entries carry the attributes `service`, `username` and `target` ("default"), which name
// them, and `application`, which names this layer. An operation that finds its entry (or, for
// a write, the default collection) locked asks the Secret Service to unlock it, which raises the
// desktop's own prompt: one prompt for the whole process, waited for by no command task, a
// decline remembered until the user acts (see unlock_prompt.h). When the entry stays locked, it
// is an error (locked), never "no entry".

#include "kestrany_id/keyring.h"

namespace tov::keyring {

class SecretServiceKeyring final : public Keyring {
 public:
  void forget_declined_unlock() override;

 protected:
  KeyringStatus write(const std::string& service, const std::string& account,
                      const std::string& secret, Prompting prompting) override;
  KeyringResult<std::string> read(const std::string& service, const std::string& account,
                                  Prompting prompting) override;
  KeyringStatus erase(const std::string& service, const std::string& account,
                      Prompting prompting) override;
};

}  // namespace tov::keyring
