/*
 * Seals and opens values laid out as nonce, ciphertext and tag, with the label authenticated but
 * not stored, so opening needs the same label as sealing. Writing uses one form; reading tries
 * two, and the tag check alone decides which applies, since the bytes carry no marker. An opened
 * key then goes through key_from_bytes to become a SymmetricKey.
 */
#include "kofra/commands/sealed_value.h"

#include <mutex>

namespace tov::kofra {

void ensure_sodium() {
  static std::once_flag once;
  // The AEAD functions used here need no set-up to be correct; this only picks the fastest
  // implementation for the processor.
  std::call_once(once, [] {
    if (sodium_init() < 0) return;
  });
}

namespace {

const std::uint8_t* label_bytes(std::string_view label) {
  return reinterpret_cast<const std::uint8_t*>(label.data());
}

}  // namespace

VaultResult<SecretBytes> open_sealed(const SymmetricKey& key, std::span<const std::uint8_t> sealed,
                                     std::string_view label) {
  static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == kSealNonceSize);
  static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kSealTagSize);
  static_assert(crypto_aead_chacha20poly1305_ietf_NPUBBYTES == 12);
  static_assert(crypto_aead_chacha20poly1305_ietf_ABYTES == kSealTagSize);
  ensure_sodium();
  // Also keeps the subtractions below from wrapping: at the minimum of 41 bytes the body is 1 byte
  // in the long form and 13 in the short one.
  if (sealed.size() < kSealedMinimumSize) {
    return VaultError::malformed("a wrapped value was too short");
  }
  const std::uint8_t* tag = sealed.data() + sealed.size() - kSealTagSize;

  // The 24-byte form.
  {
    const auto body = sealed.subspan(kSealNonceSize, sealed.size() - kSealNonceSize - kSealTagSize);
    SecretBytes plain(body.size());
    // A 32-byte key in the short form is 60 bytes; read here it gives a 20-byte body whose tag
    // does not verify, so control falls through to the second attempt.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
            plain.data(), nullptr, body.data(), body.size(), tag, label_bytes(label), label.size(),
            sealed.data(), key.data()) == 0) {
      return plain;
    }
  }
  // The 12-byte form.
  constexpr std::size_t kShortNonce = crypto_aead_chacha20poly1305_ietf_NPUBBYTES;
  const auto body = sealed.subspan(kShortNonce, sealed.size() - kShortNonce - kSealTagSize);
  SecretBytes plain(body.size());
  if (crypto_aead_chacha20poly1305_ietf_decrypt_detached(
          plain.data(), nullptr, body.data(), body.size(), tag, label_bytes(label), label.size(),
          sealed.data(), key.data()) == 0) {
    return plain;
  }
  return VaultError::decrypt();
}

VaultResult<Bytes> seal_value(const SymmetricKey& key, std::span<const std::uint8_t> plaintext,
                              std::string_view label, const RandomSource& random) {
  ensure_sodium();
  Bytes sealed(kSealNonceSize + plaintext.size() + kSealTagSize);
  // Must succeed before anything is encrypted, or the value would be sealed under the zero nonce
  // the buffer starts with.
  if (!random.fill(std::span(sealed.data(), kSealNonceSize))) {
    return VaultError::random_unavailable();
  }
  std::uint8_t* body = sealed.data() + kSealNonceSize;
  std::uint8_t* tag = body + plaintext.size();
  unsigned long long tag_size = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
      body, tag, &tag_size, plaintext.data(), plaintext.size(), label_bytes(label), label.size(),
      nullptr, sealed.data(), key.data());
  return sealed;
}

VaultResult<SymmetricKey> key_from_bytes(SecretBytes&& plaintext) {
  // Moving into a local makes this function the owner, so the buffer is wiped on both returns; the
  // rvalue reference alone would leave it with the caller.
  SecretBytes taken = std::move(plaintext);
  if (taken.size() != SymmetricKey::kSize) {
    return VaultError::malformed("a key was not 32 bytes");
  }
  return SymmetricKey(
      std::span<const std::uint8_t, SymmetricKey::kSize>(taken.data(), SymmetricKey::kSize));
}

}  // namespace tov::kofra
