/*
 * Recovers the access key wrapped for this device. The length and scheme byte are checked first,
 * then the ephemeral point and the device's scalar give a shared secret, from which the key that
 * opens the sealed part is derived.
 */
#include "kofra/commands/device_access_key.h"

#include "kofra/commands/sealed_value.h"

namespace tov::kofra {

VaultResult<SymmetricKey> unwrap_device_access_key(std::span<const std::uint8_t> wrapped,
                                                   const DeviceKey& device,
                                                   std::string_view label) {
  constexpr std::size_t kHeader = 1 + kP256PointSize;
  // The shortest input accepted is kHeader + kSealedMinimumSize bytes, which keeps the byte read
  // and both subspans below within bounds.
  if (wrapped.size() <= kHeader + kSealedMinimumSize - 1) {
    return VaultError::malformed("a wrapped device key was too short");
  }
  if (wrapped[0] == kDeviceKeySchemeX25519) {
    return VaultError::unsupported_key_type(
        "this device was enrolled with the X25519 scheme, which this client cannot unwrap");
  }
  if (wrapped[0] != kDeviceKeySchemeP256) {
    return VaultError::unsupported_key_type("unknown device key scheme");
  }
  const auto point = wrapped.subspan(1, kP256PointSize);
  auto shared = p256_ecdh(device.private_scalar, point);
  if (!shared) return VaultError::malformed("the wrapped key's ephemeral point is invalid");
  auto wrapping_key = hkdf_sha256_32(shared->bytes(), point, kDeviceAccessKeyInfo);
  // Wiped before the derivation's result is checked, so the failing path clears the shared secret
  // too.
  shared->wipe();
  if (!wrapping_key) return VaultError::failed("the device key could not be derived");
  auto opened = open_sealed(*wrapping_key, wrapped.subspan(kHeader), label);
  wrapping_key->wipe();
  if (!opened) return opened.error();
  return key_from_bytes(std::move(*opened));
}

}  // namespace tov::kofra
