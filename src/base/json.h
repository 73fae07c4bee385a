#pragma once

#include <nlohmann/json.hpp>

namespace tov {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace tov
