#pragma once

// An opened item: the small JSON document inside an item's sealed payload. The vault reads it,
// builds the item's summary and drops it; it is never kept.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tov::kofra {

struct ItemPayload {
  std::string type;
  std::string title;
  std::vector<std::string> urls;
  // Sorted by name in byte order; none stands for a field without a value.
  std::map<std::string, std::optional<std::string>> fields;
  std::string notes;
  std::vector<std::string> tags;

  ItemPayload() = default;
  ItemPayload(const ItemPayload&) = default;
  ItemPayload(ItemPayload&&) = default;
  ItemPayload& operator=(const ItemPayload&) = default;
  ItemPayload& operator=(ItemPayload&&) = default;
  // The field values and notes may be secrets: wiped when dropped.
  ~ItemPayload();
  bool operator==(const ItemPayload&) const = default;
};

inline constexpr std::size_t kItemPayloadMaxDepth = 128;

// Exactly one JSON object (white space around it allowed), at most 128 levels deep. The six
// members may come in any order, each at most once, never null; other members are skipped.
// A field name given twice keeps its last value. The error is the JSON reader's message.
Result<ItemPayload> parse_item_payload(std::string_view plaintext);

// The payload as writers put it: `type`, `title`, `urls`, `fields` (names in byte order),
// `notes`, `tags`.
Json item_payload_json(const ItemPayload& payload);

}  // namespace tov::kofra
