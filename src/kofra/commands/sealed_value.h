#pragma once

// Sealed values: a nonce, a ciphertext and a 16-byte tag back to back, under a 32-byte key with
// a label as associated data that binds the value to its place in the key chain. Written with
// XChaCha20-Poly1305 under a 24-byte nonce; read in that form or, failing that, as
// ChaCha20-Poly1305 (RFC 8439) under a 12-byte nonce.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kofra/commands/random_source.h"
#include "kofra/commands/secret.h"
#include "kofra/repository/vault_error.h"

namespace tov::kofra {

inline constexpr std::size_t kSealNonceSize = 24;
inline constexpr std::size_t kSealTagSize = 16;
// Nonce, tag and at least one byte of ciphertext.
inline constexpr std::size_t kSealedMinimumSize = kSealNonceSize + kSealTagSize + 1;

using Bytes = std::vector<std::uint8_t>;

// The plaintext of a sealed value, or Malformed (too short) or Decrypt (neither form verifies).
VaultResult<SecretBytes> open_sealed(const SymmetricKey& key, std::span<const std::uint8_t> sealed,
                                     std::string_view label);

// A fresh 24-byte nonce, the ciphertext and the tag: plaintext length + 40 bytes.
VaultResult<Bytes> seal_value(const SymmetricKey& key, std::span<const std::uint8_t> plaintext,
                              std::string_view label, const RandomSource& random = system_random());

// Takes over an opened plaintext as a key when it is exactly 32 bytes; the plaintext is wiped
// either way.
VaultResult<SymmetricKey> key_from_bytes(SecretBytes&& plaintext);

// Makes sure libsodium is set up; cheap after the first call.
void ensure_sodium();

}  // namespace tov::kofra
