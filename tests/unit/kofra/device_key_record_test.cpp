/*
 * Checks how a device's P-256 key is written to a keyring, read back and deleted, and how a
 * six-digit pairing code is made from a public key. The storage tests use an in-memory keyring,
 * while the parsing tables skip it and hand record text straight to read_stored_device. Error
 * texts are compared in full, so rewording one in the code breaks a test here.
 */
#include "kofra/commands/device_key_record.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "base/build_config.h"
#include "kofra_test_support.h"
#include "support/memory_keyring.h"

namespace tov::kofra {
namespace {

using namespace testing;
using tov::testing::KeyringOp;
using tov::testing::MemoryKeyring;

const std::string kUser = "user-1";
const std::string kDevice = "3f2b8c1e-5a4d-4e7f-9b10-2c3d4e5f6a7b";

// sodium_base64_ENCODED_LEN counts the terminating zero that sodium_bin2base64 writes. For 32
// bytes the buffer is 45 characters, and the final resize cuts it to the 44 of real text.
std::string base64(const std::vector<std::uint8_t>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Member order and the lack of spaces matter, since WrittenAndReadBack compares the stored secret
// with this text byte for byte. The key is inserted without JSON escaping, so it must hold no
// quotes or backslashes.
std::string record_with_key(const std::string& private_key) {
  return R"({"device_id":")" + kDevice + R"(","private_key":")" + private_key +
         R"(","label":"Tovrelin on Linux"})";
}

std::vector<std::uint8_t> fixture_scalar() {
  return unhex(key_chain_fixture()["device"]["scalar"].get<std::string>());
}

TEST(DeviceKeyRecord, WrittenAndReadBack) {
  MemoryKeyring keyring;
  auto scalar = P256Scalar::from_bytes(fixture_scalar());
  ASSERT_TRUE(save_device_key(keyring, kUser, kDevice, *scalar, "Tovrelin on Linux"));
  const auto secret = keyring.peek(device_key_service(), kUser);
  ASSERT_TRUE(secret);
  EXPECT_EQ(*secret, record_with_key(base64(fixture_scalar())));
  EXPECT_EQ(device_key_service(), config::app_id() + ".kofra");

  // The result has two levels: the outer one tells whether reading and parsing worked, the inner
  // one whether the user has a record. A user without a record is therefore a success with nothing
  // inside, as the last check shows for "user-2".
  auto device = load_device_key(keyring, kUser);
  ASSERT_TRUE(device) << device.text();
  ASSERT_TRUE(*device);
  EXPECT_EQ((*device)->device_id, kDevice);
  EXPECT_EQ((*device)->label, "Tovrelin on Linux");
  EXPECT_EQ(hex((*device)->public_key),
            key_chain_fixture()["device"]["public_key"].get<std::string>());
  EXPECT_FALSE(*load_device_key(keyring, "user-2"));
}

TEST(DeviceKeyRecord, AScalarWithLeadingZerosIsStillWrittenWhole) {
  std::vector<std::uint8_t> small(32, 0);
  small[31] = 5;
  auto scalar = P256Scalar::from_bytes(small);
  const std::string json = stored_device_json("d", *scalar, "l");
  const auto key = Json::parse(json)["private_key"].get<std::string>();
  // 32 bytes encode to 44 characters, padding included. Had the 31 leading zeros been stripped,
  // the single byte 5 would give only 4.
  EXPECT_EQ(key.size(), 44u);
  EXPECT_EQ(key, base64(small));
}

// Keys of 24 to 32 bytes are read, with shorter ones padded on the left, while 23 and 33 bytes are
// refused. Zero and the group order have the right length but lie outside the valid range of 1 to
// order - 1. The base64 cases are strict: "-" belongs to the URL-safe alphabet, and cutting 44
// characters to 43 removes the one "=" sign.
TEST(DeviceKeyRecord, ScalarTable) {
  const std::string invalid = "the stored device key is not a valid P-256 scalar";
  struct Case {
    const char* name;
    std::string private_key;
    std::string error;  // empty: read
  } cases[] = {
      {"32 bytes", base64(fixture_scalar()), ""},
      {"31 bytes, left-padded", base64(std::vector<std::uint8_t>(31, 0x22)), ""},
      {"24 bytes", base64(std::vector<std::uint8_t>(24, 0x22)), ""},
      {"23 bytes", base64(std::vector<std::uint8_t>(23, 0x22)), invalid},
      {"33 bytes", base64(std::vector<std::uint8_t>(33, 0x01)), invalid},
      {"32 zero bytes", base64(std::vector<std::uint8_t>(32, 0)), invalid},
      {"the group order",
       base64(unhex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551")), invalid},
      {"empty", "", invalid},
      {"outside the alphabet", base64(fixture_scalar()).replace(3, 1, "-"),
       "base64 did not decode"},
      {"without padding", base64(fixture_scalar()).substr(0, 43), "base64 did not decode"},
      {"with a space", " " + base64(fixture_scalar()), "base64 did not decode"},
  };
  for (const auto& c : cases) {
    auto device = read_stored_device(record_with_key(c.private_key));
    if (c.error.empty()) {
      EXPECT_TRUE(device) << c.name << ": " << device.text();
    } else {
      ASSERT_FALSE(device) << c.name;
      EXPECT_EQ(device.text(), c.error) << c.name;
    }
  }
  // A 31-byte key means the same scalar as its 32-byte form with a zero in front.
  std::vector<std::uint8_t> short_form(31, 0x22);
  std::vector<std::uint8_t> long_form(1, 0);
  long_form.insert(long_form.end(), short_form.begin(), short_form.end());
  // Public points are compared because two scalars within the valid range give the same point only
  // if they are equal.
  EXPECT_EQ(read_stored_device(record_with_key(base64(short_form)))->public_key,
            read_stored_device(record_with_key(base64(long_form)))->public_key);
}

// A missing, repeated or wrongly typed member makes the whole record unreadable, and so does text
// after the closing brace. Unknown members are ignored and object members may come in any order.
// An array is read by position as device id, private key and label, and must have exactly three
// elements.
TEST(DeviceKeyRecord, RecordShapes) {
  const std::string key = base64(fixture_scalar());
  const std::string unreadable = "the stored device key is unreadable";
  const std::pair<std::string, bool> cases[] = {
      {"{}", false},
      {"[]", false},
      {"null", false},
      {"", false},
      {R"({"device_id":"d","private_key":")" + key + R"("})", false},
      {R"({"device_id":"d","private_key":")" + key + R"(","label":7})", false},
      {R"({"device_id":"d","device_id":"e","private_key":")" + key + R"(","label":"l"})", false},
      {R"({"device_id":"d","private_key":")" + key + R"(","label":"l"} x)", false},
      {R"({"label":"l","extra":{"a":1},"private_key":")" + key + R"(","device_id":"d"})", true},
      {R"(["d",")" + key + R"(","l"])", true},
      {R"(["d",")" + key + R"("])", false},
      {R"(["d",")" + key + R"(","l","x"])", false},
  };
  for (const auto& [secret, readable] : cases) {
    auto device = read_stored_device(secret);
    EXPECT_EQ(device.ok(), readable) << secret;
    if (!readable) {
      EXPECT_EQ(device.text(), unreadable) << secret;
    }
  }
}

// The planted text "cause" appears in none of the expected messages, so the keyring's own wording
// does not reach the caller. An unavailable store has a message of its own for reads and deletes,
// while a locked one shares the general message of the operation.
TEST(DeviceKeyRecord, KeyringFailures) {
  using keyring::KeyringFault;
  const std::pair<KeyringFault, std::string> reads[] = {
      {KeyringFault::Unavailable, "the system credential store is unavailable"},
      {KeyringFault::Locked, "the device key could not be read from the system credential store"},
      {KeyringFault::Failed, "the device key could not be read from the system credential store"},
  };
  for (const auto& [fault, text] : reads) {
    // A new keyring for each case keeps the planted fault of one from affecting the next.
    MemoryKeyring keyring;
    keyring.fail(KeyringOp::Get, {fault, "cause"});
    EXPECT_EQ(load_device_key(keyring, kUser).text(), text);
  }
  const std::pair<KeyringFault, std::string> deletes[] = {
      {KeyringFault::Unavailable, "the system credential store is unavailable"},
      {KeyringFault::Locked,
       "the device key could not be removed from the system credential store"},
  };
  for (const auto& [fault, text] : deletes) {
    MemoryKeyring keyring;
    keyring.fail(KeyringOp::Remove, {fault, "cause"});
    EXPECT_EQ(delete_device_key(keyring, kUser).text(), text);
  }
  MemoryKeyring keyring;
  keyring.fail(KeyringOp::Set, {KeyringFault::Locked, "cause"});
  EXPECT_EQ(save_device_key(keyring, kUser, kDevice, *P256Scalar::from_bytes(fixture_scalar()), "l")
                .text(),
            "the device key could not be saved");
}

// Deleting is idempotent: a user without an entry still gets a success. It also does not depend on
// parsing, so a record that load_device_key cannot read can still be removed, and the entry of
// another user under the same service stays.
TEST(DeviceKeyRecord, DeletingIsQuietWhenNothingIsStored) {
  MemoryKeyring keyring;
  EXPECT_TRUE(delete_device_key(keyring, kUser));
  keyring.put(device_key_service(), kUser, "{}");
  keyring.put(device_key_service(), "user-2", "{}");
  EXPECT_EQ(load_device_key(keyring, kUser).text(), "the stored device key is unreadable");
  EXPECT_TRUE(keyring.peek(device_key_service(), kUser));  // an unreadable record stays
  EXPECT_TRUE(delete_device_key(keyring, kUser));
  EXPECT_FALSE(keyring.peek(device_key_service(), kUser));
  EXPECT_TRUE(keyring.peek(device_key_service(), "user-2"));
}

TEST(PairingCode, MatchesTheIndependentImplementation) {
  for (const Json& c : key_chain_fixture()["pairing_codes"]) {
    EXPECT_EQ(pairing_code(unhex(c["public_key"].get<std::string>())),
              c["code"].get<std::string>());
  }
  const Json& device = key_chain_fixture()["device"];
  EXPECT_EQ(pairing_code(unhex(device["public_key"].get<std::string>())),
            device["pairing_code"].get<std::string>());
}

// The code is the number modulo 1,000,000, padded to six digits. 4217 becomes "004217", 1000000
// wraps to "000000", and the largest 32-bit value, 4294967295, leaves 967295.
TEST(PairingCode, SixDigitsWithZerosInFront) {
  EXPECT_EQ(pairing_code_of(4217), "004217");
  EXPECT_EQ(pairing_code_of(0), "000000");
  EXPECT_EQ(pairing_code_of(999999), "999999");
  EXPECT_EQ(pairing_code_of(1000000), "000000");
  EXPECT_EQ(pairing_code_of(4294967295u), "967295");
}

}  // namespace
}  // namespace tov::kofra
