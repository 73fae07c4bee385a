#pragma once

#include <nlohmann/json.hpp>

namespace tov {
// Objects keep their members in insertion order: answers, events and stored records are all
// specified with a member order, and the interface and stored files see exactly that order.
using Json = nlohmann::ordered_json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace tov
