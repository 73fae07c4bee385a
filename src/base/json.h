#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace tov {
// Objects keep their members in insertion order: answers, events and stored records are all
// specified with a member order, and the interface and stored files see exactly that order.
using Json = nlohmann::ordered_json;
using OrderedJson = nlohmann::ordered_json;

// An optional value as JSON: the value, or null when there is none (records write every key).
template <typename T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
}  // namespace tov
