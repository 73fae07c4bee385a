// The vault's work on the device, per unlock or sync: reading 1,000 item rows from the
// backend's answer, opening the access key (ECDH and HKDF), and opening 1,000 items down to
// their summaries; and sealing one new item. Prints medians in milliseconds (microseconds for
// the single operations).

#include <cstdio>
#include <string>
#include <vector>

#include "kofra/commands/device_access_key.h"
#include "kofra/commands/key_chain.h"
#include "kofra/repository/bytea.h"
#include "support/timing.h"

using namespace tov::kofra;

namespace {

constexpr int kItems = 1000;

// The span has a fixed extent of 32, so the vector must hold at least 32 bytes. One fill value
// gives the same key on every run.
SymmetricKey fixed_key(std::uint8_t fill) {
  std::vector<std::uint8_t> bytes(32, fill);
  return SymmetricKey(std::span<const std::uint8_t, 32>(bytes.data(), 32));
}

// The index goes into the title, the host and the username, so item 7 is titled "Account 7" and no
// two items share a plaintext.
std::string payload(int i) {
  return R"({"type":"login","title":"Account )" + std::to_string(i) +
         R"(","urls":["https://www.shop)" + std::to_string(i) +
         R"(.example.co.uk/login"],"fields":{"password":"correct horse battery staple","username":"ada)" +
         std::to_string(i) + R"(@example.org"},"notes":"","tags":["shopping"]})";
}

}  // namespace

int main() {
  const SymmetricKey vault_key = fixed_key(7);
  tov::Json table = tov::Json::array();
  for (int i = 0; i < kItems; ++i) {
    const std::string id = "item-" + std::to_string(i);
    const std::string text = payload(i);
    auto sealed = seal_vault_item(
        vault_key, id, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const auto& p = sealed->sealed_payload;
    // The sealed payload is one buffer, nonce first: bytes 0 to 23 become the row's nonce and the
    // rest its ciphertext. The two cuts must use the same offset.
    table.push_back({{"id", id},
                     {"schema_version", 1},
                     {"nonce", hex_lower(std::span(p.data(), 24))},
                     {"ciphertext", hex_lower(std::span(p.data() + 24, p.size() - 24))},
                     {"wrapped_item_key", hex_lower(sealed->sealed_item_key)},
                     {"revision", 1}});
  }
  // Dumped once, outside the timing, so the reading passes start from text and don't pay for
  // building it.
  const std::string rows = table.dump();

  std::vector<SealedItem> items;
  const double read_ms = tov::bench::median_ms(15, [&] {
    // Without this the list would grow by 1,000 items per pass. The last pass leaves exactly one
    // set behind, which the opening benchmark below uses.
    items.clear();
    auto records = read_item_records(rows);
    if (!records) std::abort();
    for (auto& record : *records) items.push_back(*check_item_record(std::move(record)));
  });
  std::printf("read and check %d item rows (%zu KiB): %.2f ms\n", kItems, rows.size() / 1024,
              read_ms);

  const double open_ms = tov::bench::median_ms(15, [&] {
    // Made anew inside the timed body, so no pass can profit from keys left by the one before.
    ItemKeys keys;
    auto opened = decrypt_vault_items(vault_key, items, keys);
    // An item that fails to open could make a pass look faster, so a short count ends the run
    // instead of giving a figure.
    if (opened.summaries.size() != static_cast<std::size_t>(kItems)) {
      std::fprintf(stderr, "%s\n", opened.unreadable_reason.value_or("").c_str());
      std::abort();
    }
  });
  std::printf("open %d items to their summaries: %.2f ms\n", kItems, open_ms);

  // The access key: the approving side's wrapping, then this device's unwrap.
  auto device_scalar = P256Scalar::generate();
  auto ephemeral = P256Scalar::generate();
  DeviceKey device{"device", "Tovrelin on Linux", p256_public_point(*device_scalar),
                   *device_scalar};
  const P256Point ephemeral_point = p256_public_point(*ephemeral);
  // ECDH gives both sides the same secret: here it comes from the ephemeral scalar and the
  // device's public point, and the device can reach it from its own scalar and the ephemeral
  // point.
  auto shared = p256_ecdh(*ephemeral, device.public_key);
  auto wrapping = hkdf_sha256_32(shared->bytes(), ephemeral_point, kDeviceAccessKeyInfo);
  const SymmetricKey access_key = fixed_key(9);
  auto sealed_ak = seal_value(*wrapping, access_key.bytes(), device_access_key_label("device"));
  // The order is scheme byte, ephemeral point, sealed key. The point has to travel along, because
  // the device can't derive the wrapping key without it.
  std::vector<std::uint8_t> wrapped{kDeviceKeySchemeP256};
  wrapped.insert(wrapped.end(), ephemeral_point.begin(), ephemeral_point.end());
  wrapped.insert(wrapped.end(), sealed_ak->begin(), sealed_ak->end());
  const double unwrap_us = tov::bench::median_us(9, 50, [&] {
    if (!unwrap_device_access_key(wrapped, device, device_access_key_label("device"))) std::abort();
  });
  std::printf("unwrap the access key (P-256 ECDH, HKDF-SHA256, open): %.1f us\n", unwrap_us);

  const std::string one = payload(1);
  const double seal_us = tov::bench::median_us(9, 200, [&] {
    // The payload is built before the timing starts, and testing the result keeps a failed seal
    // from counting as a quick one.
    if (!seal_vault_item(
            vault_key, "new",
            std::span(reinterpret_cast<const std::uint8_t*>(one.data()), one.size()))) {
      std::abort();
    }
  });
  std::printf("seal one new item (%zu bytes): %.1f us\n", one.size(), seal_us);
  return 0;
}
