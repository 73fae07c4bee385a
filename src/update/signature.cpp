/*
 * Checks a detached Ed25519 signature, given key and signature as base64 text. The key is decoded,
 * reduced to its 32 bare bytes and tested for being a curve point before the signature is looked
 * at, so a bad key and a bad signature give different messages. The signature's length and the
 * range of its second half are checked next, and OpenSSL does the verification last. Nothing is
 * kept between calls.
 */
#include "update/signature.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/build_config.h"

namespace tov::update {

namespace {

// What must precede the 32 key bytes in the 44-byte form; all 12 bytes have to match.
constexpr std::array<std::uint8_t, 12> kSpkiHeader = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03,
                                                      0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};

// Standard base64 with its padding required and nothing ignored.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  // Room for every whole group of four characters, plus one group for a remainder the division
  // drops. The 44 characters of a 32-byte key get 36 bytes, and the real length is set after
  // decoding.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium stops at the first character it does not accept
  // and still reports success. Comparing that pointer with the end of the text is what refuses
  // trailing characters, a newline included.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

using BigNum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
BigNum big() { return BigNum(BN_new(), &BN_free); }

// Whether the 32 bytes name a point of edwards25519: some x satisfies the curve equation for
// the y they give (bits 0..254, reduced modulo p). Checked apart from the verification itself so
// that an unusable key is told apart from a signature that does not verify.
bool decompresses(const std::uint8_t* key) {
  std::uint8_t big_endian[32];
  // The key holds y with its least significant byte first, while BN_bin2bn reads the most
  // significant first.
  for (int i = 0; i < 32; ++i) big_endian[i] = key[31 - i];
  // The top bit is the sign of x and no part of y.
  big_endian[0] &= 0x7F;
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  BigNum p = big(), y = big(), d = big(), u = big(), v = big(), t = big(), e = big(), one = big();
  if (!ctx || !p || !y || !d || !u || !v || !t || !e || !one) return false;
  // p = 2^255 - 19; d = -121665 / 121666 mod p.
  BN_one(one.get());
  BN_lshift(p.get(), one.get(), 255);
  BN_sub_word(p.get(), 19);
  BN_bin2bn(big_endian, 32, y.get());
  BN_mod(y.get(), y.get(), p.get(), ctx.get());
  BigNum num = big(), den = big();
  BN_set_word(num.get(), 121665);
  // p - 121665 stands for -121665 modulo p, so the numerator is not negative.
  BN_sub(num.get(), p.get(), num.get());
  BN_set_word(den.get(), 121666);
  BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get());
  BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get());
  // x^2 = (y^2 - 1) / (d y^2 + 1): solvable when that quotient is zero or a square modulo p.
  BN_mod_sqr(t.get(), y.get(), p.get(), ctx.get());
  BN_mod_sub(u.get(), t.get(), one.get(), p.get(), ctx.get());
  BN_mod_mul(v.get(), d.get(), t.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());
  if (BN_is_zero(v.get())) return false;
  if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
  BN_mod_mul(t.get(), u.get(), v.get(), p.get(), ctx.get());
  // This happens when y is 1 or -1, where x = 0 solves the equation. Euler's criterion would give
  // 0 here, not 1, and so refuse a valid point.
  if (BN_is_zero(t.get())) return true;
  // Euler's criterion: t^((p-1)/2) is 1 for a square.
  BN_sub(e.get(), p.get(), one.get());
  // p is odd, so p - 1 is even and the shift halves it exactly.
  BN_rshift1(e.get(), e.get());
  BN_mod_exp(t.get(), t.get(), e.get(), p.get(), ctx.get());
  return BN_is_one(t.get());
}

// S below the group order L = 2^252 + 27742317777372353535851937790883648493.
bool scalar_is_canonical(const std::uint8_t* s) {
  static constexpr std::uint8_t kOrder[32] = {
      0xED, 0xD3, 0xF5, 0x5C, 0x1A, 0x63, 0x12, 0x58, 0xD6, 0x9C, 0xF7, 0xA2, 0xDE, 0xF9, 0xDE, 0x14,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  // Both numbers are stored least significant byte first, so the comparison starts at byte 31 and
  // the first difference decides.
  for (int i = 31; i >= 0; --i) {
    if (s[i] < kOrder[i]) return true;
    if (s[i] > kOrder[i]) return false;
  }
  return false;  // equal to L
}

}  // namespace

Status verify_signature_with_key(std::string_view key_text, std::string_view message,
                                 std::string_view signature_text) {
  auto key_bytes = decode_base64(key_text);
  if (!key_bytes) return make_error("the update key is not valid base64");
  std::vector<std::uint8_t> key;
  if (key_bytes->size() == 44) {
    if (!std::equal(kSpkiHeader.begin(), kSpkiHeader.end(), key_bytes->begin())) {
      return make_error("the update key is 44 bytes but not an Ed25519 SPKI key");
    }
    key.assign(key_bytes->begin() + 12, key_bytes->end());
  } else if (key_bytes->size() == 32) {
    key = std::move(*key_bytes);
  } else {
    return make_error("the update key is " + std::to_string(key_bytes->size()) + " bytes, not 32");
  }
  if (!decompresses(key.data())) {
    return make_error("the update key is unusable: signature error: Cannot decompress Edwards point");
  }
  auto signature = decode_base64(signature_text);
  if (!signature) return make_error("the signature is not valid base64");
  if (signature->size() != 64) return make_error("the signature is not an Ed25519 signature");
  // S is the second 32 bytes. S + L would satisfy the same equation as S, so without this bound
  // one signature could be written in more than one way.
  if (!scalar_is_canonical(signature->data() + 32)) return make_error("the signature does not verify");

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest argument has to be null, since Ed25519 does its own hashing and takes the message
  // whole.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return make_error("the update key is unusable: signature error: Cannot decompress Edwards point");
  }
  // Only 1 means verified; 0 and negative results are both refusals.
  if (EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return make_error("the signature does not verify");
  }
  return ok_status();
}

// The manifest is passed here as its full bytes, but a release file as the 32 raw bytes of its
// SHA-256 digest, not as hexadecimal text.
Status verify_update_signature(std::string_view message, std::string_view signature_text) {
  return verify_signature_with_key(config::update_public_key(), message, signature_text);
}

}  // namespace tov::update
