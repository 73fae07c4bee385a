/*
 * Exercises verify_signature_with_key with keys made afresh by TestKey. Good signatures must pass
 * with the key in either text form, and each damaged key, message or signature must be refused
 * with its exact text. The last test fixes what is signed for a file: the raw bytes of its SHA-256
 * digest.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include <string>

#include "base/sha256.h"
#include "signing.h"

namespace tov::update {
namespace {

using testing::base64;
using testing::TestKey;

TEST(UpdateSignature, AGoodSignatureVerifiesWithEitherKeyForm) {
  TestKey key;
  const std::string message = "manifest bytes";
  EXPECT_TRUE(verify_signature_with_key(key.spki_text(), message, key.sign(message)));
  EXPECT_TRUE(verify_signature_with_key(key.bare_text(), message, key.sign(message)));
  // The SPKI form is 44 bytes, 12 of header and 32 of key, and base64 turns 44 bytes into 60
  // characters.
  EXPECT_EQ(key.spki_text().size(), 60u);
}

TEST(UpdateSignature, RefusalTexts) {
  TestKey key;
  const std::string message = "release";
  const std::string good = key.sign(message);
  // Ed25519 signing is deterministic, so these are the same 64 bytes that good encodes: R in the
  // first 32, S in the last 32.
  auto bytes = key.sign_bytes(message);

  // S + L: the same point equation, a non-canonical scalar.
  auto s_plus_l = bytes;
  static const unsigned char order[32] = {0xED, 0xD3, 0xF5, 0x5C, 0x1A, 0x63, 0x12, 0x58, 0xD6, 0x9C, 0xF7,
                                          0xA2, 0xDE, 0xF9, 0xDE, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0x10};
  // Adds two little-endian numbers byte by byte. If S has 0x20 where the order has 0xED, the sum
  // is 269: 13 is stored and 1 carried. S is below L, so the total fits in 32 bytes and no carry
  // is left over.
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned sum = s_plus_l[32 + i] + order[i] + carry;
    s_plus_l[32 + i] = static_cast<unsigned char>(sum);
    carry = sum >> 8;
  }
  auto flipped_r = bytes;
  flipped_r[3] ^= 0x10;
  auto flipped_s = bytes;
  // Index 40 lies in the S half, while index 3 above lies in R.
  flipped_s[40] ^= 0x01;

  // The length is that of the SPKI form, so the refusal has to come from the header.
  std::vector<unsigned char> wrong_header(44, 0);
  std::vector<unsigned char> short_key(31, 1);
  // A small y with no x on the curve, as libsodium judges it (none of them is of small order,
  // so "not a valid point" there means "no x" here).
  std::vector<unsigned char> off_curve(32, 0);
  for (unsigned char y = 2; y < 64; ++y) {
    off_curve[0] = y;
    if (!crypto_core_ed25519_is_valid_point(off_curve.data())) break;
  }
  // Stops the test if the loop ran out without finding such a y, as the case below would then use
  // a valid point.
  ASSERT_FALSE(crypto_core_ed25519_is_valid_point(off_curve.data()));

  struct Case {
    std::string key_text, message, signature, expected;
  };
  // A 64-byte signature encodes to 88 characters ending in two padding signs; cutting it to 86
  // removes just those, so padding is required. The 63-byte one is proper base64 and fails on
  // length instead.
  const Case cases[] = {
      {"%%%", message, good, "the update key is not valid base64"},
      {base64(wrong_header.data(), 44), message, good, "the update key is 44 bytes but not an Ed25519 SPKI key"},
      {base64(short_key.data(), 31), message, good, "the update key is 31 bytes, not 32"},
      {"", message, good, "the update key is 0 bytes, not 32"},
      {base64(off_curve.data(), 32), message, good,
       "the update key is unusable: signature error: Cannot decompress Edwards point"},
      {key.spki_text(), message, good + "\n", "the signature is not valid base64"},
      {key.spki_text(), message, " " + good, "the signature is not valid base64"},
      {key.spki_text(), message, good.substr(0, 86), "the signature is not valid base64"},
      {key.spki_text(), message, "", "the signature is not an Ed25519 signature"},
      {key.spki_text(), message, base64(bytes.data(), 63), "the signature is not an Ed25519 signature"},
      {key.spki_text(), message, base64(s_plus_l.data(), 64), "the signature does not verify"},
      {key.spki_text(), message, base64(flipped_r.data(), 64), "the signature does not verify"},
      {key.spki_text(), message, base64(flipped_s.data(), 64), "the signature does not verify"},
      {key.spki_text(), "releasf", good, "the signature does not verify"},
  };
  for (const auto& c : cases) {
    auto verified = verify_signature_with_key(c.key_text, c.message, c.signature);
    ASSERT_FALSE(verified) << c.expected;
    EXPECT_EQ(verified.message(), c.expected);
  }
}

TEST(UpdateSignature, AFileIsSignedOverItsRawDigestOnly) {
  TestKey key;
  const std::string file = "new program";
  const Sha256Digest digest = sha256_digest(file);
  // The size is passed explicitly because a digest may contain zero bytes.
  const std::string raw(reinterpret_cast<const char*>(digest.data()), digest.size());
  EXPECT_TRUE(verify_signature_with_key(key.spki_text(), raw, key.sign(raw)));
  EXPECT_FALSE(verify_signature_with_key(key.spki_text(), raw, key.sign(file)));
  // The hex form is a different message, 64 characters instead of 32 bytes.
  EXPECT_FALSE(verify_signature_with_key(key.spki_text(), raw, key.sign(sha256_hex(file))));
}

}  // namespace
}  // namespace tov::update
