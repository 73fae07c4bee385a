#pragma once

// application/x-www-form-urlencoded, as the URL Standard writes it: ASCII letters, digits and
// `*-._` stay, a space becomes `+`, every other byte `%XX` with upper-case digits.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tov {

std::string form_urlencode(std::string_view bytes);

// The pairs in their order, each key and value encoded, joined by `&` (no leading `?`).
std::string form_query(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tov
