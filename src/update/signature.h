#pragma once

// The one check of everything the updater trusts: a detached Ed25519 signature (pure Ed25519,
// RFC 8032) against the update key built into the program.

#include <string_view>

#include "base/result.h"

namespace tov::update {

// `key_text` is the base64 of the key's 44-byte SubjectPublicKeyInfo or of its 32 bare bytes;
// `signature_text` the base64 of a 64-byte signature (padding required, nothing trimmed).
Status verify_signature_with_key(std::string_view key_text, std::string_view message,
                                 std::string_view signature_text);

// The same with the built-in update key.
Status verify_update_signature(std::string_view message, std::string_view signature_text);

}  // namespace tov::update
