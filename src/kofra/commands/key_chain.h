#pragma once

// The key chain below this device's key: the access key opens the vault key, the vault key
// opens each item key, and each item key opens its item's payload. Every sealed value is bound
// to its place by its label.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kofra/commands/random_source.h"
#include "kofra/commands/sealed_value.h"
#include "kofra/index/item_summary.h"
#include "kofra/repository/rows.h"

namespace tov::kofra {

std::string device_access_key_label(std::string_view device_id);
std::string vault_key_label(std::string_view vault_id);
std::string item_key_label(std::string_view item_id);
std::string item_payload_label(std::string_view item_id, std::uint32_t schema_version);

// Opens the vault key that `wrapped_vault_key` (bytea-decoded) holds under the access key.
VaultResult<SymmetricKey> open_vault_key(const SymmetricKey& access_key,
                                         std::span<const std::uint8_t> wrapped_vault_key,
                                         std::string_view vault_id);

using ItemKeys = std::map<std::string, SymmetricKey>;

// What opening a vault's items gives besides their keys.
struct OpenedItems {
  std::vector<ItemSummary> summaries;  // one per readable item, in list order
  std::uint64_t unreadable_count = 0;
  std::optional<std::string> unreadable_reason;  // of the first unreadable item
};

// Opens every item in list order; an item that fails to open or to read is counted unreadable
// and left out, never stopping the others. The key of each readable item is put into
// `item_keys` (replacing, and so wiping, an earlier key of that id); nothing is removed from it.
// Each opened payload is wiped once its summary is built.
OpenedItems decrypt_vault_items(const SymmetricKey& vault_key, std::span<const SealedItem> items,
                                ItemKeys& item_keys);

struct SealedNewItem {
  Bytes sealed_payload;   // 24-byte nonce, ciphertext, tag
  Bytes sealed_item_key;  // 72 bytes
};

// Seals a new item's payload under a fresh item key (schema version 1) and that key under the
// vault key. The item key is wiped before this returns.
VaultResult<SealedNewItem> seal_vault_item(const SymmetricKey& vault_key, std::string_view item_id,
                                           std::span<const std::uint8_t> payload,
                                           const RandomSource& random = system_random());

}  // namespace tov::kofra
