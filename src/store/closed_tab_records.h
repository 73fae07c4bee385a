#pragma once

// The recently closed tabs of closed.json, oldest first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tov::store {

struct ClosedTab {
  std::string url;
  std::string title;
  std::uint64_t index = 0;  // its place in the window's tab strip, from 0
  std::uint64_t closed_at = 0;
  std::optional<std::string> favicon;
  bool pinned = false;

  bool operator==(const ClosedTab&) const = default;
};

inline constexpr std::string_view kClosedTabsFileName = "closed.json";
inline constexpr std::size_t kClosedTabsCap = 25;

Result<std::vector<ClosedTab>> read_closed_tabs_file(std::string_view text);
// Compact: {"items":[...]}.
std::string write_closed_tabs_file(const std::vector<ClosedTab>& items);

OrderedJson closed_tab_json(const ClosedTab& tab);
OrderedJson closed_tabs_json(const std::vector<ClosedTab>& tabs);

}  // namespace tov::store
