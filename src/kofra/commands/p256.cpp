/*
 * Puts OpenSSL's P-256 arithmetic, key agreement and HKDF behind fixed-size value types. Scalar
 * bytes are range-checked once, when a P256Scalar is made, and later functions load them into a
 * BIGNUM without checking again. A peer's point passes decode_point before p256_ecdh builds a key
 * from it and lets EVP derive the shared secret. Refused input comes back as an empty result,
 * while failures taken for lack of memory abort the process. The curve group is built once and
 * shared; the HKDF functions do not use it.
 */
#include "kofra/commands/p256.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>

#include <cstdlib>
#include <memory>

namespace tov::kofra {
namespace {

// The free function is part of the type, so the deleter holds no state and a pointer type cannot
// be paired with the wrong release call at run time.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using SecretBnPtr = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using KdfPtr = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF_free>>;
using KdfCtxPtr = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX_free>>;

// Only an allocation failure inside OpenSSL gets here; going on with a half-made key is worse.
[[noreturn]] void out_of_memory() {
  std::abort();
}

// Built on first use and kept for the life of the process. C++ makes the initialization of a local
// static thread-safe, so concurrent first callers get the same group.
const EC_GROUP& group() {
  static const GroupPtr p256(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  if (!p256) out_of_memory();
  return *p256;
}

// Does no range check: callers pass bytes from a P256Scalar, or check the result themselves as
// from_bytes does. BN_clear_free zeroes the number on release, whichever allocation supplied it.
SecretBnPtr scalar_bn(std::span<const std::uint8_t> bytes) {
  SecretBnPtr bn(BN_secure_new());
  if (!bn) bn.reset(BN_new());
  if (!bn) out_of_memory();
  // Asks OpenSSL for its constant-time paths where an operation honours the flag, because the
  // value is a private scalar.
  BN_set_flags(bn.get(), BN_FLG_CONSTTIME);
  if (!BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), bn.get())) out_of_memory();
  return bn;
}

PointPtr decode_point(std::span<const std::uint8_t> bytes, BN_CTX* ctx) {
  // The size test comes first, so bytes[0] is not read from an empty span. A compressed point (33
  // bytes, starting with 0x02 or 0x03) stops here.
  if (bytes.size() != kP256PointSize || bytes[0] != 0x04) return nullptr;
  PointPtr point(EC_POINT_new(&group()));
  if (!point) out_of_memory();
  if (EC_POINT_oct2point(&group(), point.get(), bytes.data(), bytes.size(), ctx) != 1) {
    return nullptr;
  }
  // P-256 has cofactor 1, so a point on the curve other than infinity is already in the
  // prime-order group and needs no subgroup check. The on-curve call can also return -1 for an
  // error; comparing with 1 refuses that too.
  if (EC_POINT_is_at_infinity(&group(), point.get()) ||
      EC_POINT_is_on_curve(&group(), point.get(), ctx) != 1) {
    return nullptr;
  }
  return point;
}

// An EVP key of the curve from its public point and, when given, its private scalar. The
// parameters are built on the stack so the scalar's native-order copy can be wiped here.
PkeyPtr make_key(std::span<const std::uint8_t> public_point, const BIGNUM* scalar) {
  static char kCurve[] = "prime256v1";
  // OSSL_PARAM integers are in host byte order and BN_bn2nativepad fills the full width: on a
  // little-endian machine the scalar 1 becomes 01 followed by 31 zero bytes.
  std::uint8_t native[kP256ScalarSize] = {};
  if (scalar && BN_bn2nativepad(scalar, native, sizeof native) != sizeof native) out_of_memory();
  // The entries only point at their data, so the point, the name and the native copy must stay
  // alive until EVP_PKEY_fromdata returns. Without a scalar the third entry is already the end
  // marker and the fourth is not reached.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                        const_cast<std::uint8_t*>(public_point.data()),
                                        public_point.size()),
      scalar ? OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, native, sizeof native)
             : OSSL_PARAM_construct_end(),
      OSSL_PARAM_construct_end(),
  };
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) out_of_memory();
  EVP_PKEY* key = nullptr;
  const int made =
      EVP_PKEY_fromdata(ctx.get(), &key, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
  // Wiped before the outcome is looked at, so a failed import leaves no copy either.
  OPENSSL_cleanse(native, sizeof native);
  if (made != 1) return nullptr;
  return PkeyPtr(key);
}

}  // namespace

std::optional<P256Scalar> P256Scalar::from_bytes(std::span<const std::uint8_t> big_endian) {
  if (big_endian.size() != kP256ScalarSize) return std::nullopt;
  SecretBnPtr bn = scalar_bn(big_endian);
  // Zero would give the point at infinity, which has no 65-byte encoding, and a value of n or more
  // would be a second name for a smaller scalar.
  if (BN_is_zero(bn.get()) || BN_cmp(bn.get(), EC_GROUP_get0_order(&group())) >= 0) {
    return std::nullopt;
  }
  P256Scalar scalar;
  // Copied from the input rather than from the BIGNUM, which does not keep leading zero bytes.
  std::copy(big_endian.begin(), big_endian.end(), scalar.m_bytes.mutable_bytes().begin());
  return scalar;
}

std::optional<P256Scalar> P256Scalar::generate(const RandomSource& random) {
  // Rejection sampling: a draw outside [1, n-1] (about one in 2^32) is drawn again.
  for (;;) {
    // Declared inside the loop so that a rejected draw is wiped before the next one is made.
    SymmetricKey draw;
    if (!random.fill(draw.mutable_bytes())) return std::nullopt;
    if (auto scalar = from_bytes(draw.bytes())) return scalar;
  }
}

P256Point p256_public_point(const P256Scalar& scalar) {
  BnCtxPtr ctx(BN_CTX_secure_new());
  if (!ctx) out_of_memory();
  SecretBnPtr bn = scalar_bn(scalar.bytes());
  PointPtr point(EC_POINT_new(&group()));
  // The scalar sits in the generator's slot of EC_POINT_mul, so this computes scalar × G; the null
  // pair means no second term is added.
  if (!point || EC_POINT_mul(&group(), point.get(), bn.get(), nullptr, nullptr, ctx.get()) != 1) {
    out_of_memory();
  }
  P256Point out{};
  if (EC_POINT_point2oct(&group(), point.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(),
                         out.size(), ctx.get()) != out.size()) {
    out_of_memory();
  }
  return out;
}

bool p256_point_is_valid(std::span<const std::uint8_t> point) {
  BnCtxPtr ctx(BN_CTX_new());
  if (!ctx) out_of_memory();
  return decode_point(point, ctx.get()) != nullptr;
}

std::optional<SymmetricKey> p256_ecdh(const P256Scalar& scalar,
                                      std::span<const std::uint8_t> point) {
  // Has to come before make_key, which passes the bytes to OpenSSL without looking at them.
  if (!p256_point_is_valid(point)) return std::nullopt;
  const P256Point own_point = p256_public_point(scalar);
  SecretBnPtr bn = scalar_bn(scalar.bytes());
  PkeyPtr own = make_key(own_point, bn.get());
  PkeyPtr peer = make_key(point, nullptr);
  if (!own || !peer) return std::nullopt;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) out_of_memory();
  if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) return std::nullopt;
  SymmetricKey shared;
  // Holds the room available going in and the length written coming out. Anything but 32 bytes
  // counts as failure, and the partly filled key is wiped as it goes out of scope.
  std::size_t size = SymmetricKey::kSize;
  if (EVP_PKEY_derive(ctx.get(), shared.mutable_bytes().data(), &size) != 1 ||
      size != SymmetricKey::kSize) {
    return std::nullopt;
  }
  return shared;
}

// HKDF-SHA256 can give at most 255 × 32 = 8160 bytes; a longer `out` makes the derivation fail and
// this return false.
bool hkdf_sha256(std::span<const std::uint8_t> input_key, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
  KdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return false;
  KdfCtxPtr ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return false;
  // OSSL_PARAM wants non-const pointers; nothing here is written through them.
  auto raw = [](std::span<const std::uint8_t> bytes) {
    return const_cast<std::uint8_t*>(bytes.data());
  };
  static char kDigest[] = "SHA256";
  // An empty salt or info is left out: HKDF then uses its defaults (a zero salt, no info).
  OSSL_PARAM params[5];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, kDigest, 0);
  params[n++] =
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, raw(input_key), input_key.size());
  if (!salt.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, raw(salt), salt.size());
  }
  if (!info.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, raw(info), info.size());
  }
  // By now n is 2, 3 or 4, depending on salt and info, so the end marker directly follows the last
  // entry and fits the five slots.
  params[n] = OSSL_PARAM_construct_end();
  return EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1;
}

std::optional<SymmetricKey> hkdf_sha256_32(std::span<const std::uint8_t> input_key,
                                           std::span<const std::uint8_t> salt,
                                           std::string_view info) {
  SymmetricKey out;
  const auto info_bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(info.data()), info.size());
  if (!hkdf_sha256(input_key, salt, info_bytes, out.mutable_bytes())) return std::nullopt;
  return out;
}

}  // namespace tov::kofra
