/*
 * Walks the key chain downwards: the access key opens a vault key, the vault key opens each item's
 * own key, and that key opens the item's payload. Sealing a new item goes the other way, with a
 * fresh random key per item. Each step passes a label naming what is sealed, and opening must
 * build the same label as sealing did.
 */
#include "kofra/commands/key_chain.h"

namespace tov::kofra {

std::string device_access_key_label(std::string_view device_id) {
  return "kofra:device-ak:v1:" + std::string(device_id);
}
std::string vault_key_label(std::string_view vault_id) {
  return "kofra:vault:" + std::string(vault_id);
}
std::string item_key_label(std::string_view item_id) {
  return "kofra:itemkey:" + std::string(item_id);
}
// Item abc at schema 1 gives kofra:item:abc:1, so the version is part of what the payload is
// opened with.
std::string item_payload_label(std::string_view item_id, std::uint32_t schema_version) {
  return "kofra:item:" + std::string(item_id) + ":" + std::to_string(schema_version);
}

VaultResult<SymmetricKey> open_vault_key(const SymmetricKey& access_key,
                                         std::span<const std::uint8_t> wrapped_vault_key,
                                         std::string_view vault_id) {
  auto opened = open_sealed(access_key, wrapped_vault_key, vault_key_label(vault_id));
  if (!opened) return opened.error();
  return key_from_bytes(std::move(*opened));
}

OpenedItems decrypt_vault_items(const SymmetricKey& vault_key, std::span<const SealedItem> items,
                                ItemKeys& item_keys) {
  OpenedItems result;
  // Counts every failure but keeps only the first reason: after three unreadable items the count
  // has risen by three and the text is that of the first.
  auto unreadable = [&result](std::string reason) {
    if (result.unreadable_count++ == 0) result.unreadable_reason = std::move(reason);
  };
  // An item that fails at some step is counted and skipped, so one damaged entry does not hide the
  // rest of the vault.
  for (const SealedItem& item : items) {
    auto opened_key = open_sealed(vault_key, item.wrapped_item_key, item_key_label(item.id));
    if (!opened_key) {
      unreadable("item key: " + opened_key.text());
      continue;
    }
    auto item_key = key_from_bytes(std::move(*opened_key));
    if (!item_key) {
      unreadable("item key: " + item_key.text());
      continue;
    }
    auto plaintext = open_sealed(*item_key, item.sealed_payload,
                                 item_payload_label(item.id, item.schema_version));
    if (!plaintext) {
      unreadable("payload (schema " + std::to_string(item.schema_version) +
                 "): " + plaintext.text());
      continue;
    }
    auto payload = parse_item_payload(
        std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()));
    plaintext = SecretBytes();  // wiped now, not at the end of the pass
    if (!payload) {
      unreadable("payload shape: " + payload.message());
      continue;
    }
    // Reached only when every step has passed, so an unreadable item adds neither key nor summary.
    // A key already in item_keys from an earlier call is replaced here, but not removed when its
    // item fails.
    item_keys.insert_or_assign(item.id, *item_key);
    result.summaries.push_back(build_item_summary(item.id, *payload, item.revision));
  }
  return result;
}

VaultResult<SealedNewItem> seal_vault_item(const SymmetricKey& vault_key, std::string_view item_id,
                                           std::span<const std::uint8_t> payload,
                                           const RandomSource& random) {
  SymmetricKey item_key;
  if (!random.fill(item_key.mutable_bytes())) return VaultError::random_unavailable();
  // New payloads are sealed under schema version 1, so the item has to be recorded with that
  // version to open again.
  auto sealed_payload = seal_value(item_key, payload, item_payload_label(item_id, 1), random);
  if (!sealed_payload) return sealed_payload.error();
  auto sealed_key = seal_value(vault_key, item_key.bytes(), item_key_label(item_id), random);
  item_key.wipe();
  if (!sealed_key) return sealed_key.error();
  return SealedNewItem{std::move(*sealed_payload), std::move(*sealed_key)};
}

}  // namespace tov::kofra
