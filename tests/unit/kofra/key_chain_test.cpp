/*
 * Checks the P-256 arithmetic, the HKDF key derivation and the unwrapping of a device's access
 * key, against fixture values and the RFC 5869 vectors. fixture_device and access_label rebuild,
 * from one fixture record, the scalar and label the wrapped key was made for, and unwrapping
 * succeeds only when both match. The refusal tests start from that good input and change one thing
 * at a time, so the expected text shows which check stopped it.
 */
#include <gtest/gtest.h>

#include "kofra/commands/device_access_key.h"
#include "kofra/commands/p256.h"
#include "kofra/commands/sealed_value.h"
#include "kofra_test_support.h"

namespace tov::kofra {
namespace {

using namespace testing;

// The order of the P-256 group. Valid scalars run from 1 to this number minus one.
constexpr std::string_view kOrder =
    "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

// The public key is computed from the scalar, not copied from the fixture, so comparing it with
// the fixture's value afterwards is a real check.
DeviceKey fixture_device() {
  const Json& d = key_chain_fixture()["device"];
  auto scalar = P256Scalar::from_bytes(unhex(d["scalar"].get<std::string>()));
  EXPECT_TRUE(scalar);
  DeviceKey device{d["device_id"], "Tovrelin on Linux", p256_public_point(*scalar), *scalar};
  return device;
}

// The device id is part of the label, which ties a wrapped key to one device: Refusals shows that
// the same bytes do not open under another id.
std::string access_label() {
  return "kofra:device-ak:v1:" + key_chain_fixture()["device"]["device_id"].get<std::string>();
}

TEST(P256, PublicPointMatchesTheIndependentImplementation) {
  const DeviceKey device = fixture_device();
  EXPECT_EQ(hex(device.public_key), key_chain_fixture()["device"]["public_key"].get<std::string>());
  EXPECT_TRUE(p256_point_is_valid(device.public_key));
}

TEST(P256, ScalarRange) {
  auto order = unhex(kOrder);
  auto below = order;
  // The last byte of the order is 0x51, so stepping to 0x50 or 0x52 needs no borrow or carry into
  // the other bytes.
  below.back() -= 1;
  auto above = order;
  above.back() += 1;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool valid;
  } cases[] = {
      {"zero", std::vector<std::uint8_t>(32, 0), false},
      {"one",
       [] {
         std::vector<std::uint8_t> b(32, 0);
         b[31] = 1;
         return b;
       }(),
       true},
      {"order - 1", below, true},
      {"order", order, false},
      {"order + 1", above, false},
      {"all ones", std::vector<std::uint8_t>(32, 0xff), false},
      {"31 bytes", std::vector<std::uint8_t>(31, 1), false},
      {"33 bytes", std::vector<std::uint8_t>(33, 1), false},
  };
  // from_bytes wants exactly 32 bytes, so 31 bytes fail here although a stored record may hold a
  // key that short. The padding is therefore not its job.
  for (const auto& c : cases) {
    EXPECT_EQ(P256Scalar::from_bytes(c.bytes).has_value(), c.valid) << c.name;
  }
}

TEST(P256, PointDecoding) {
  const DeviceKey device = fixture_device();
  std::vector<std::uint8_t> good(device.public_key.begin(), device.public_key.end());
  auto compressed = std::vector<std::uint8_t>(good.begin(), good.begin() + 33);
  // A compressed point starts with 0x02 for an even y and 0x03 for an odd one, and good[64] is the
  // last byte of y. The result is a correct encoding of the same point, so it is refused for its
  // format alone.
  compressed[0] = static_cast<std::uint8_t>(0x02 | (good[64] & 1));
  auto off_curve = good;
  // Changing the lowest bit of y while x stays moves the point off the curve, so length and prefix
  // are right and only the curve equation can catch it.
  off_curve[64] ^= 1;
  auto prefix_02 = good;
  prefix_02[0] = 0x02;
  EXPECT_TRUE(p256_point_is_valid(good));
  EXPECT_FALSE(p256_point_is_valid(compressed));
  EXPECT_FALSE(p256_point_is_valid(off_curve));
  EXPECT_FALSE(p256_point_is_valid(prefix_02));
  EXPECT_FALSE(p256_point_is_valid(std::vector<std::uint8_t>(65, 0)));
}

TEST(P256, GeneratedKeysAgreeOnTheSharedSecret) {
  auto a = P256Scalar::generate();
  auto b = P256Scalar::generate();
  ASSERT_TRUE(a && b);
  auto ab = p256_ecdh(*a, p256_public_point(*b));
  auto ba = p256_ecdh(*b, p256_public_point(*a));
  ASSERT_TRUE(ab && ba);
  EXPECT_EQ(*ab, *ba);
  // Without random bytes generate returns nothing, so no predictable key can come out of a failed
  // source.
  EXPECT_FALSE(P256Scalar::generate(FailingRandom()));
}

TEST(Hkdf, Rfc5869Sha256Vectors) {
  struct Case {
    std::string ikm, salt, info, okm;
  };
  // The upper end is excluded: range(0, 13) gives the 13 bytes 00 to 0c. The counter is an int so
  // that range(0xb0, 0x100) can pass 255 and stop, where a byte counter would wrap round for ever.
  auto range = [](int from, int to) {
    std::vector<std::uint8_t> b;
    for (int i = from; i < to; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return hex(b);
  };
  std::string ikm_0b;
  for (int i = 0; i < 22; ++i) ikm_0b += "0b";
  const Case cases[] = {
      {ikm_0b, range(0, 13), range(0xf0, 0xfa),
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {range(0, 0x50), range(0x60, 0xb0), range(0xb0, 0x100),
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e5"
       "90e09"
       "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {ikm_0b, "", "",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    // The buffer's size sets how much output is derived. 84 hex digits ask for 42 bytes, more than
    // one 32-byte SHA-256 block, so the expansion step has to chain.
    std::vector<std::uint8_t> out(c.okm.size() / 2);
    ASSERT_TRUE(hkdf_sha256(unhex(c.ikm), unhex(c.salt), unhex(c.info), out));
    EXPECT_EQ(hex(out), c.okm);
  }
}

TEST(DeviceAccessKey, UnwrapsWhatTheIndependentImplementationWrapped) {
  const Json& d = key_chain_fixture()["device"];
  auto key = unwrap_device_access_key(unhex(d["wrapped_ak"].get<std::string>()), fixture_device(),
                                      access_label());
  ASSERT_TRUE(key) << key.text();
  EXPECT_EQ(hex(key->bytes()), d["access_key"].get<std::string>());
}

TEST(DeviceAccessKey, Refusals) {
  const Json& d = key_chain_fixture()["device"];
  const auto good = unhex(d["wrapped_ak"].get<std::string>());
  const DeviceKey device = fixture_device();
  // Each call changes a fresh copy of the good bytes, so changes do not add up from one case to
  // the next.
  auto with = [&](auto change) {
    auto bytes = good;
    change(bytes);
    return unwrap_device_access_key(bytes, device, access_label()).text();
  };
  const std::string malformed = "the vault returned a malformed value: ";
  const std::string unsupported = "this device cannot use that key type: ";
  // Byte 0 is the scheme and bytes 1 to 65 are the ephemeral point, so the sealed part starts at
  // byte 66. The shortest accepted length of 107 leaves 41 bytes for it, and 106 leaves one too
  // few.
  EXPECT_EQ(with([](auto& b) { b.resize(106); }), malformed + "a wrapped device key was too short");
  // 107 bytes pass the length check and fail only at the seal.
  EXPECT_EQ(with([](auto& b) { b.resize(107); }), "the vault could not be decrypted");
  EXPECT_EQ(with([](auto& b) { b[0] = 1; }),
            unsupported +
                "this device was enrolled with the X25519 scheme, which this client cannot unwrap");
  EXPECT_EQ(with([](auto& b) { b[0] = 3; }), unsupported + "unknown device key scheme");
  EXPECT_EQ(with([](auto& b) { b[0] = 0; }), unsupported + "unknown device key scheme");
  // 0x02 and 0x03 are the prefixes of compressed points, which are refused here just as in
  // PointDecoding. Byte 65 is the last byte of y, so flipping its lowest bit takes the point off
  // the curve.
  EXPECT_EQ(with([](auto& b) { b[1] = 0x02; }),
            malformed + "the wrapped key's ephemeral point is invalid");
  EXPECT_EQ(with([](auto& b) { b[1] = 0x03; }),
            malformed + "the wrapped key's ephemeral point is invalid");
  EXPECT_EQ(with([](auto& b) { b[65] ^= 1; }),
            malformed + "the wrapped key's ephemeral point is invalid");
  // Byte 100 lies behind the point, so the earlier checks pass and only the seal's authentication
  // notices the change.
  EXPECT_EQ(with([](auto& b) { b[100] ^= 1; }), "the vault could not be decrypted");
  // Under another device's label or scalar nothing opens.
  EXPECT_EQ(unwrap_device_access_key(good, device, "kofra:device-ak:v1:other").text(),
            "the vault could not be decrypted");
  auto other = P256Scalar::generate();
  // The stranger keeps the device's id and label, and the call uses the same access label, so the
  // different key pair alone must make it fail.
  DeviceKey stranger{device.device_id, device.label, p256_public_point(*other), *other};
  EXPECT_EQ(unwrap_device_access_key(good, stranger, access_label()).text(),
            "the vault could not be decrypted");
}

// The seal itself opens here. The length is checked on the decrypted content, hence a message
// about a malformed value and not about decryption.
TEST(DeviceAccessKey, AnAccessKeyOf31BytesIsRefused) {
  auto key = unwrap_device_access_key(
      unhex(key_chain_fixture()["device"]["wrapped_ak_of_31_bytes"].get<std::string>()),
      fixture_device(), access_label());
  ASSERT_FALSE(key);
  EXPECT_EQ(key.text(), "the vault returned a malformed value: a key was not 32 bytes");
}

}  // namespace
}  // namespace tov::kofra
