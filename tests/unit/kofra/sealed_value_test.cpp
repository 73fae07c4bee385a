/*
 * Tests sealing and opening of short encrypted values bound to a label. A sealed value is one run
 * of bytes: nonce, ciphertext, tag. Sealing writes a 24-byte nonce, while opening also accepts an
 * older-looking 12-byte form, so the tests watch the lengths at which the two meet. Fixture values
 * check opening on its own, and values sealed here check the round trip, the failures and the key
 * length.
 */
#include "kofra/commands/sealed_value.h"

#include <gtest/gtest.h>

#include "kofra_test_support.h"

namespace tov::kofra {
namespace {

using namespace testing;

std::string as_text(const SecretBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(SealedValue, OpensThePublishedXChaChaVector) {
  const Json& v = key_chain_fixture()["xchacha_vector"];
  auto sealed = unhex(v["nonce"].get<std::string>());
  auto body = unhex(v["ciphertext_and_tag"].get<std::string>());
  // The fixture keeps the nonce apart from the ciphertext and tag; open_sealed expects them in one
  // piece with the nonce in front.
  sealed.insert(sealed.end(), body.begin(), body.end());
  const auto aad = unhex(v["aad"].get<std::string>());
  // The label parameter is text, but the vector's associated data is raw bytes. The view therefore
  // takes an explicit length, which also carries zero bytes, and aad has to live until the call
  // returns.
  auto opened =
      open_sealed(key_of(v["key"].get<std::string>()), sealed,
                  std::string_view(reinterpret_cast<const char*>(aad.data()), aad.size()));
  ASSERT_TRUE(opened) << opened.text();
  EXPECT_EQ(hex(*opened), v["plaintext"].get<std::string>());
}

TEST(SealedValue, OpensWhatTheIndependentImplementationSealed) {
  for (const Json& c : key_chain_fixture()["sealed"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto key = key_of(c["key"].get<std::string>());
    const auto sealed = unhex(c["sealed"].get<std::string>());
    const std::string label = c["label"];
    auto opened = open_sealed(key, sealed, label);
    ASSERT_TRUE(opened) << opened.text();
    EXPECT_EQ(hex(*opened), c["plaintext"].get<std::string>());

    // Under another label, or with any byte changed, neither form verifies.
    auto other = open_sealed(key, sealed, label + "x");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.text(), "the vault could not be decrypted");
    // The positions reach different parts: byte 0 is in the nonce of either form, byte 13 lies
    // behind a 12-byte nonce but inside a 24-byte one, and the last byte belongs to the tag.
    for (std::size_t at : {std::size_t{0}, std::size_t{13}, sealed.size() / 2, sealed.size() - 1}) {
      auto damaged = sealed;
      damaged[at] ^= 0x01;
      auto refused = open_sealed(key, damaged, label);
      ASSERT_FALSE(refused) << "byte " << at;
      EXPECT_EQ(refused.error().kind, VaultErrorKind::Decrypt);
    }
  }
}

TEST(SealedValue, LengthBoundary) {
  const SymmetricKey key = key_of(std::string(64, '1'));
  auto one = seal_value(key, std::vector<std::uint8_t>{0x2a}, "kofra:vault:v");
  ASSERT_TRUE(one);
  // 24 bytes of nonce, 1 of plaintext and 16 of tag make 41, the shortest length that opens.
  ASSERT_EQ(one->size(), 41u);
  auto opened = open_sealed(key, *one, "kofra:vault:v");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size(), 1u);

  // One byte less would leave room for a nonce and a tag but no plaintext. It is refused for its
  // length, with a malformed-value error rather than a decryption error.
  std::vector<std::uint8_t> forty(one->begin(), one->end() - 1);
  auto refused = open_sealed(key, forty, "kofra:vault:v");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.text(), "the vault returned a malformed value: a wrapped value was too short");
  EXPECT_FALSE(open_sealed(key, {}, "kofra:vault:v"));
}

TEST(SealedValue, SealsUnderAFreshNonceThatOpensAgain) {
  const SymmetricKey key = key_of(std::string(64, 'a'));
  const std::string payload = R"({"type":"login","title":"t"})";
  auto first = seal_value(key, text_bytes(payload), "kofra:item:i:1");
  auto second = seal_value(key, text_bytes(payload), "kofra:item:i:1");
  ASSERT_TRUE(first && second);
  // The fixed cost of sealing is 40 bytes: the 24-byte nonce and the 16-byte tag.
  EXPECT_EQ(first->size(), payload.size() + 40);
  EXPECT_NE(*first, *second);  // a new nonce each time
  auto opened = open_sealed(key, *first, "kofra:item:i:1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(as_text(*opened), payload);
  // The label is part of what the tag verifies, so the right key alone does not open a value under
  // another label. The next line keeps the label and changes the key.
  EXPECT_FALSE(open_sealed(key, *first, "kofra:item:i:2"));
  EXPECT_FALSE(open_sealed(key_of(std::string(64, 'b')), *first, "kofra:item:i:1"));
}

TEST(SealedValue, AFailingRandomSourceSealsNothing) {
  // A nonce cannot be made without random bytes, and the call has to fail rather than seal under a
  // predictable one.
  auto sealed = seal_value(key_of(std::string(64, 'a')), text_bytes("x"), "l", FailingRandom());
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error().kind, VaultErrorKind::RandomUnavailable);
  EXPECT_EQ(sealed.text(), "the system random source is unavailable");
}

TEST(SealedValue, KeyFromBytesTakesExactly32) {
  // 31 and 33 enclose the one accepted size, and 0 covers the empty input.
  for (std::size_t size : {0u, 31u, 33u}) {
    auto key = key_from_bytes(SecretBytes(size, 7));
    ASSERT_FALSE(key) << size;
    EXPECT_EQ(key.text(), "the vault returned a malformed value: a key was not 32 bytes");
  }
  SecretBytes bytes(32, 9);
  auto key = key_from_bytes(std::move(bytes));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->bytes()[31], 9);
}

TEST(SealedValue, TwelveByteFormNeedsThirteenBytesOfPlaintext) {
  // 12 + 13 + 16 = 41: the shortest value the 12-byte form can have and still be opened.
  for (const Json& c : key_chain_fixture()["sealed"]) {
    if (c["name"] != "12-byte nonce, 13 bytes") continue;
    auto sealed = unhex(c["sealed"].get<std::string>());
    // At 41 bytes the length does not tell the two forms apart, since 24 + 1 + 16 is 41 as well.
    // Only verification can decide which nonce length was used.
    ASSERT_EQ(sealed.size(), 41u);
    EXPECT_TRUE(
        open_sealed(key_of(c["key"].get<std::string>()), sealed, c["label"].get<std::string>()));
  }
}

}  // namespace
}  // namespace tov::kofra
