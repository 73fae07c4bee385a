#pragma once

// The rows of the backend's vault tables as they arrive (a JSON array of objects), and the
// checked form of an item row that the key chain opens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kofra/repository/vault_error.h"

namespace tov::kofra {

// A row of `kofra_vaults`.
struct VaultRow {
  std::string id;
  std::string owner_id;
  std::string wrapped_vault_key;  // bytea text
  std::int64_t key_version = 0;
  bool operator==(const VaultRow&) const = default;
};

// A row of `kofra_items`.
struct ItemRecord {
  std::string id;
  std::int64_t schema_version = 0;  // 0 when missing
  std::string nonce;                // bytea text
  std::string ciphertext;           // bytea text
  std::string wrapped_item_key;     // bytea text
  std::int64_t revision = 0;        // 0 when missing
  bool operator==(const ItemRecord&) const = default;
};

// A row of `kofra_devices`.
struct DeviceRow {
  std::string id;
  std::string name;
  std::string platform;
  std::string public_key;
  std::optional<std::string> wrapped_ak;  // bytea text; none when missing or null
  std::string status;
  bool operator==(const DeviceRow&) const = default;
};

// An item row after its check: what the vault state caches and the key chain opens.
struct SealedItem {
  std::string id;
  std::vector<std::uint8_t> sealed_payload;  // nonce followed by ciphertext
  std::vector<std::uint8_t> wrapped_item_key;
  std::int64_t revision = 0;
  std::uint32_t schema_version = 1;
  bool operator==(const SealedItem&) const = default;
};

// A response body as a list of rows; none when it is not a JSON array of well-formed rows
// (a key given twice, a value of the wrong type, a missing required key, anything after the
// array). Keys a row does not name are ignored.
std::optional<std::vector<VaultRow>> read_vault_rows(std::string_view body);
std::optional<std::vector<ItemRecord>> read_item_records(std::string_view body);
std::optional<std::vector<DeviceRow>> read_device_rows(std::string_view body);

// Decodes and checks an item row: a 12- or 24-byte nonce, at least 16 bytes of ciphertext, a
// decodable wrapped item key; schema versions below 1 count as 1.
VaultResult<SealedItem> check_item_record(ItemRecord&& record);

}  // namespace tov::kofra
