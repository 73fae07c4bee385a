/*
 * Turns response bodies into typed rows, and item rows into the binary form the key chain opens.
 * Each row type's function passes `read_rows` a callback naming its keys; `read_rows` parses the
 * body and gives every element a fresh `RowReader`, whose fault flag is tested after the callback.
 * Reading checks only keys and JSON types, so an item's hexadecimal text is first decoded and
 * measured in `check_item_record`.
 */
#include "kofra/repository/rows.h"

#include <limits>

#include "base/strict_json.h"
#include "kofra/repository/bytea.h"

namespace tov::kofra {
namespace {

constexpr std::size_t kRowsMaxDepth = 128;

// Typed members of one row; the first fault makes the row (and so the response) unreadable.
class RowReader {
 public:
  // Holds a reference, so the element must outlive the reader. An element that is no object is a
  // fault from the start.
  explicit RowReader(const Json& row) : m_row(row), m_ok(row.is_object()) {}

  std::string text(std::string_view key) {
    const Json* value = find(key);
    if (!value) {
      m_ok = false;
      return {};
    }
    return string_of(*value);
  }
  std::optional<std::string> optional_text(std::string_view key) {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    return string_of(*value);
  }
  std::int64_t integer(std::string_view key) {
    const Json* value = find(key);
    if (!value) {
      m_ok = false;
      return 0;
    }
    return integer_of(*value);
  }
  // Only a missing key gives 0 without a fault; null is present but not a number, so it fails the
  // row.
  std::int64_t integer_or_zero(std::string_view key) {
    const Json* value = find(key);
    return value ? integer_of(*value) : 0;
  }
  bool ok() const { return m_ok; }

 private:
  const Json* find(std::string_view key) const {
    // After a fault every lookup finds nothing, so a callback can run to its end without checks of
    // its own, and the flag stays down.
    if (!m_ok) return nullptr;
    auto it = m_row.find(key);
    return it == m_row.end() ? nullptr : &*it;
  }
  std::string string_of(const Json& value) {
    if (!value.is_string()) {
      m_ok = false;
      return {};
    }
    return value.get<std::string>();
  }
  // A whole JSON number in the signed 64-bit range; a fraction or an exponent is refused.
  std::int64_t integer_of(const Json& value) {
    // Unsigned values also answer true to `is_number_integer`, so they are left to the range test
    // below: 9223372036854775807 passes, 9223372036854775808 is refused.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    m_ok = false;
    return 0;
  }

  const Json& m_row;
  bool m_ok;
};

// One bad element discards the whole list, including rows already read; an empty array is a valid
// empty list.
template <typename Row, typename ReadRow>
std::optional<std::vector<Row>> read_rows(std::string_view body, ReadRow read_row) {
  auto parsed = parse_strict_json(body, kRowsMaxDepth);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<Row> rows;
  rows.reserve(parsed->size());
  for (const Json& element : *parsed) {
    RowReader reader(element);
    Row row = read_row(reader);
    if (!reader.ok()) return std::nullopt;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::optional<std::vector<VaultRow>> read_vault_rows(std::string_view body) {
  return read_rows<VaultRow>(body, [](RowReader& r) {
    VaultRow row;
    row.id = r.text("id");
    row.owner_id = r.text("owner_id");
    row.wrapped_vault_key = r.text("wrapped_vault_key");
    row.key_version = r.integer("key_version");
    return row;
  });
}

std::optional<std::vector<ItemRecord>> read_item_records(std::string_view body) {
  return read_rows<ItemRecord>(body, [](RowReader& r) {
    ItemRecord row;
    row.id = r.text("id");
    row.schema_version = r.integer_or_zero("schema_version");
    row.nonce = r.text("nonce");
    row.ciphertext = r.text("ciphertext");
    row.wrapped_item_key = r.text("wrapped_item_key");
    row.revision = r.integer_or_zero("revision");
    return row;
  });
}

std::optional<std::vector<DeviceRow>> read_device_rows(std::string_view body) {
  return read_rows<DeviceRow>(body, [](RowReader& r) {
    DeviceRow row;
    row.id = r.text("id");
    row.name = r.text("name");
    row.platform = r.text("platform");
    row.public_key = r.text("public_key");
    row.wrapped_ak = r.optional_text("wrapped_ak");
    row.status = r.text("status");
    return row;
  });
}

VaultResult<SealedItem> check_item_record(ItemRecord&& record) {
  // Takes the record over at once, so the caller's copy is spent even when a check fails.
  ItemRecord taken = std::move(record);
  auto nonce = decode_bytea(taken.nonce);
  if (!nonce) return nonce.error();
  if (nonce->size() != 12 && nonce->size() != 24) {
    return VaultError::malformed("an item nonce was not 12 or 24 bytes");
  }
  auto ciphertext = decode_bytea(taken.ciphertext);
  if (!ciphertext) return ciphertext.error();
  if (ciphertext->size() < 16) return VaultError::malformed("an item ciphertext was too short");
  auto wrapped = decode_bytea(taken.wrapped_item_key);
  if (!wrapped) return wrapped.error();

  SealedItem item;
  item.id = std::move(taken.id);
  // The nonce's own buffer becomes the start of the payload: a 24-byte nonce and 40 bytes of
  // ciphertext make 64 bytes. The nonce's length is not stored separately.
  item.sealed_payload = std::move(*nonce);
  item.sealed_payload.insert(item.sealed_payload.end(), ciphertext->begin(), ciphertext->end());
  item.wrapped_item_key = std::move(*wrapped);
  item.revision = taken.revision;
  // A missing version was read as 0 and becomes 1 here; testing before the cast keeps a negative
  // from turning into a large unsigned number.
  item.schema_version =
      taken.schema_version >= 2 ? static_cast<std::uint32_t>(taken.schema_version) : 1;
  return item;
}

}  // namespace tov::kofra
