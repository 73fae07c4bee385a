/*
 * Generates a fresh Ed25519 key with OpenSSL and signs messages with it, while libsodium does the
 * base64 encoding. The public key is read out raw and encoded either bare or behind an SPKI
 * header; signatures are made as raw bytes, which a test can alter before encoding them.
 */
#pragma once

// An Ed25519 key pair made for a test, with base64 texts in the forms the update key and the
// signatures take.

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tov::update::testing {

inline std::string base64(const unsigned char* data, std::size_t size) {
  if (sodium_init() < 0) return {};
  // The reported length includes the terminating NUL: 32 bytes need 45, of which 44 are text.
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

class TestKey {
 public:
  TestKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    m_key.reset(key);
  }
  // The 32 bare bytes.
  std::vector<unsigned char> raw() const {
    std::vector<unsigned char> out(32);
    // Goes in as the buffer's capacity and comes back as the length written.
    std::size_t size = out.size();
    EVP_PKEY_get_raw_public_key(m_key.get(), out.data(), &size);
    return out;
  }
  std::string bare_text() const {
    auto bytes = raw();
    return base64(bytes.data(), bytes.size());
  }
  std::string spki_text() const {
    // These 12 bytes precede the 32 key bytes, giving 44 in all.
    std::vector<unsigned char> der = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};
    auto bytes = raw();
    der.insert(der.end(), bytes.begin(), bytes.end());
    return base64(der.data(), der.size());
  }
  std::vector<unsigned char> sign_bytes(std::string_view message) const {
    std::vector<unsigned char> signature(64);
    std::size_t size = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing, and it signs the message in one
    // call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key.get());
    EVP_DigestSign(ctx, signature.data(), &size, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    EVP_MD_CTX_free(ctx);
    return signature;
  }
  std::string sign(std::string_view message) const {
    auto bytes = sign_bytes(message);
    return base64(bytes.data(), bytes.size());
  }

 private:
  // Owns the key and frees it through OpenSSL, which also makes TestKey movable but not copyable.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
};

}  // namespace tov::update::testing
