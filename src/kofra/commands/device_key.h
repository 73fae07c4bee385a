#pragma once

// This device's P-256 key as the vault uses it while a command runs: read from the system
// keyring (device_key_record.h), never written anywhere else.

#include <string>

#include "kofra/commands/p256.h"

namespace tov::kofra {

struct DeviceKey {
  std::string device_id;
  std::string label;
  P256Point public_key{};  // recomputed from the scalar on every read
  P256Scalar private_scalar;
};

}  // namespace tov::kofra
