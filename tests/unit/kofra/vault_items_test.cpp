/*
 * Checks how vault items are opened and sealed, against a fixture of known keys and ciphertexts.
 * An access key opens the vault key, the vault key opens each item's own key, and that key opens
 * the item's payload. fixture_items() turns the fixture's records into SealedItem values, and
 * decrypt_vault_items() answers with summaries, a count of unreadable items and one reason, while
 * adding the opened keys to the map it is given. Further tests damage single items and seal a new
 * one.
 */
#include <gtest/gtest.h>

#include "kofra/commands/key_chain.h"
#include "kofra/repository/bytea.h"
#include "kofra_test_support.h"

namespace tov::kofra {
namespace {

using namespace testing;

const Json& chain() {
  return key_chain_fixture()["chain"];
}

std::vector<SealedItem> fixture_items() {
  std::vector<SealedItem> items;
  for (const Json& i : chain()["items"]) {
    // The fixture holds bare hex, so the binary fields get the \x prefix of PostgreSQL's bytea
    // text form before check_item_record() turns the record into a SealedItem.
    ItemRecord record{i["id"],
                      i["schema_version"],
                      "\\x" + i["nonce"].get<std::string>(),
                      "\\x" + i["ciphertext"].get<std::string>(),
                      "\\x" + i["wrapped_item_key"].get<std::string>(),
                      10};
    auto item = check_item_record(std::move(record));
    EXPECT_TRUE(item) << item.text();
    items.push_back(*item);
  }
  return items;
}

TEST(VaultItems, TheWholeChainOpensFromTheAccessKey) {
  const Json& device = key_chain_fixture()["device"];
  auto vault_key = open_vault_key(key_of(device["access_key"].get<std::string>()),
                                  unhex(chain()["wrapped_vault_key"].get<std::string>()),
                                  chain()["vault_id"].get<std::string>());
  ASSERT_TRUE(vault_key) << vault_key.text();
  EXPECT_EQ(hex(vault_key->bytes()), chain()["vault_key"].get<std::string>());
  // The vault key in place of the access key must fail: the two are different links of the chain,
  // and the error text does not say which part was wrong.
  EXPECT_EQ(open_vault_key(*vault_key, unhex(chain()["wrapped_vault_key"].get<std::string>()),
                           chain()["vault_id"].get<std::string>())
                .text(),
            "the vault could not be decrypted");

  ItemKeys keys;
  const auto items = fixture_items();
  const OpenedItems opened = decrypt_vault_items(*vault_key, items, keys);
  EXPECT_EQ(opened.unreadable_count, 0u);
  EXPECT_FALSE(opened.unreadable_reason);
  ASSERT_EQ(opened.summaries.size(), 3u);
  EXPECT_EQ(opened.summaries[0].username, "ada");
  EXPECT_EQ(opened.summaries[0].hosts, std::vector<std::string>{"www.example.com"});
  EXPECT_EQ(opened.summaries[1].title, "Schema three");  // sealed under schema version 3
  EXPECT_EQ(opened.summaries[2].title, "Old form");      // the 12-byte nonce form
  EXPECT_EQ(opened.summaries[2].item_type, "unknown");
  EXPECT_EQ(opened.summaries[2].domains, std::vector<std::string>{"example.co.uk"});
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(hex(keys.at("item-2").bytes()), chain()["items"][1]["item_key"].get<std::string>());
}

TEST(VaultItems, OneDamagedItemNeverStopsTheOthers) {
  const SymmetricKey vault_key = key_of(chain()["vault_key"].get<std::string>());
  auto items = fixture_items();
  // The second item's key was sealed under another vault key; the third opens to a payload
  // that is not a payload.
  const SymmetricKey other = key_of(std::string(64, 'e'));
  // The label is the right one for item-2, so the foreign vault key is the only thing wrong with
  // this item.
  items[1].wrapped_item_key =
      *seal_value(other, std::vector<std::uint8_t>(32, 1), item_key_label("item-2"));
  const SymmetricKey third_key = key_of(chain()["items"][2]["item_key"].get<std::string>());
  // The version has to match the 1 in the label used for sealing. The payload then decrypts, and
  // the failure comes from its shape alone.
  items[2].schema_version = 1;
  items[2].sealed_payload =
      *seal_value(third_key, text_bytes(R"({"title":null})"), item_payload_label("item-3", 1));

  ItemKeys keys;
  const OpenedItems opened = decrypt_vault_items(vault_key, items, keys);
  ASSERT_EQ(opened.summaries.size(), 1u);
  EXPECT_EQ(opened.summaries[0].id, "item-1");
  EXPECT_EQ(opened.unreadable_count, 2u);
  // The reason kept is that of the first unreadable item, item-2, although item-3 fails later for
  // a different cause.
  EXPECT_EQ(opened.unreadable_reason, "item key: the vault could not be decrypted");
  // The third item's key did open, but its payload was refused, so the key is not kept: the map
  // holds keys of readable items.
  EXPECT_EQ(keys.size(), 1u);

  // A payload under the wrong schema label, and one whose shape is wrong, are named as such.
  auto third_only = std::vector<SealedItem>{items[2]};
  auto shape = decrypt_vault_items(vault_key, third_only, keys);
  ASSERT_TRUE(shape.unreadable_reason);
  // Finding the prefix at position 0 tests how the text starts and leaves the parser's detail
  // after it open.
  EXPECT_EQ(shape.unreadable_reason->rfind("payload shape: ", 0), 0u) << *shape.unreadable_reason;
  // The payload was sealed under the label for schema 1. Claiming 2 changes the label, so
  // decryption itself fails and the shape is not reached.
  third_only[0].schema_version = 2;
  auto schema = decrypt_vault_items(vault_key, third_only, keys);
  EXPECT_EQ(schema.unreadable_reason, "payload (schema 2): the vault could not be decrypted");
}

TEST(VaultItems, ItemKeysAreOnlyAddedTo) {
  const SymmetricKey vault_key = key_of(chain()["vault_key"].get<std::string>());
  ItemKeys keys;
  keys.emplace("kept", key_of(std::string(64, '7')));
  decrypt_vault_items(vault_key, fixture_items(), keys);
  // One key was there before and the fixture adds three. Nothing is cleared, so a caller that
  // wants a fresh map has to empty it.
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_TRUE(keys.contains("kept"));
}

TEST(VaultItems, ASealedNewItemOpensWithTheVaultKeyAndItsLabels) {
  const SymmetricKey vault_key = key_of(std::string(64, 'c'));
  const std::string payload = R"({"type":"login","title":"New"})";
  auto sealed = seal_vault_item(vault_key, "new-id", text_bytes(payload));
  ASSERT_TRUE(sealed) << sealed.text();
  // A sealed value is a 24-byte nonce, the ciphertext and a 16-byte tag: 24 + 32 + 16 = 72 for a
  // key, and 40 bytes more than the text for a payload.
  EXPECT_EQ(sealed->sealed_item_key.size(), 72u);
  EXPECT_EQ(sealed->sealed_payload.size(), payload.size() + 40);
  // The labels are spelled out here instead of built with the helpers, so a change to their
  // format, which would leave stored items unreadable, fails this test.
  auto item_key = open_sealed(vault_key, sealed->sealed_item_key, "kofra:itemkey:new-id");
  ASSERT_TRUE(item_key);
  auto key = key_from_bytes(std::move(*item_key));
  ASSERT_TRUE(key);
  auto opened = open_sealed(*key, sealed->sealed_payload, "kofra:item:new-id:1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), payload);

  auto refused = seal_vault_item(vault_key, "new-id", text_bytes(payload), FailingRandom());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, VaultErrorKind::RandomUnavailable);
}

}  // namespace
}  // namespace tov::kofra
