#pragma once

// This device's key record in the system keyring: one entry per signed-in account, under the
// vault's own service, holding the device id, the P-256 private scalar and the device's name.
// The private scalar never leaves the device. Every call blocks on the keyring: call them from
// a task's worker thread, never on the main thread.

#include <string>
#include <string_view>

#include "kestrany_id/keyring.h"
#include "kofra/commands/device_key.h"
#include "kofra/repository/vault_error.h"

namespace tov::kofra {

// The application identifier followed by ".kofra".
std::string device_key_service();

// The stored device of `user_id`, none when the keyring has no entry for it.
VaultResult<std::optional<DeviceKey>> load_device_key(keyring::Keyring& keyring,
                                                      const std::string& user_id);

// Deletes the record; a record that does not exist counts as deleted.
VaultStatusResult delete_device_key(keyring::Keyring& keyring, const std::string& user_id);

// Writes the record, replacing an earlier one: the scalar always as its full 32 bytes.
VaultStatusResult save_device_key(keyring::Keyring& keyring, const std::string& user_id,
                                  std::string_view device_id, const P256Scalar& scalar,
                                  std::string_view label);

// The record's secret: compact JSON with `device_id`, `private_key` (standard base64 with
// padding, 44 characters) and `label`, in this order.
std::string stored_device_json(std::string_view device_id, const P256Scalar& scalar,
                               std::string_view label);

// Reads a record's secret (the object above, or an array of its three texts in that order).
VaultResult<DeviceKey> read_stored_device(std::string_view secret);

// Six decimal digits from the SHA-256 of the 65 public-key bytes, shown on both devices while
// one approves the other.
std::string pairing_code(std::span<const std::uint8_t> public_key);
// The code of a number: the number modulo 1,000,000 in six digits, zeros in front.
std::string pairing_code_of(std::uint32_t number);

}  // namespace tov::kofra
