#pragma once

// What the interface lists and searches of an item: derived from its payload, never holding a
// password or any field value but the user name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "kofra/index/item_payload.h"

namespace tov::kofra {

struct ItemSummary {
  std::string id;
  std::string item_type;  // "unknown" for an empty type
  std::string title;
  std::vector<std::string> urls;
  std::vector<std::string> domains;      // registrable domain of each url that has one
  std::vector<std::string> hosts;        // host of each url that has one
  std::vector<std::string> field_kinds;  // names of the fields holding a text, in byte order
  std::optional<std::string> username;
  std::int64_t revision = 0;
  bool operator==(const ItemSummary&) const = default;
};

ItemSummary build_item_summary(std::string id, const ItemPayload& payload, std::int64_t revision);

// Keys in the order id, itemType, title, urls, domains, hosts, fieldKinds, username, revision;
// username null when absent.
Json item_summary_json(const ItemSummary& summary);

}  // namespace tov::kofra
