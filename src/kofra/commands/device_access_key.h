#pragma once

// The access key that an approving device wrapped for this one: scheme byte 2 (P-256), the
// wrapping side's ephemeral public point, and a sealed value under a key derived from ECDH
// between that point and this device's private scalar.

#include <cstdint>
#include <span>
#include <string_view>

#include "kofra/commands/device_key.h"
#include "kofra/commands/secret.h"
#include "kofra/repository/vault_error.h"

namespace tov::kofra {

inline constexpr std::uint8_t kDeviceKeySchemeX25519 = 1;
inline constexpr std::uint8_t kDeviceKeySchemeP256 = 2;
// The HKDF info of the wrapping key (not a label: no trailing colon).
inline constexpr std::string_view kDeviceAccessKeyInfo = "kofra:device-ak:v1";

VaultResult<SymmetricKey> unwrap_device_access_key(std::span<const std::uint8_t> wrapped,
                                                   const DeviceKey& device, std::string_view label);

}  // namespace tov::kofra
