#pragma once

// The visits of history.json. The stored JSON form is also the form the history commands
// answer with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace tov::store {

struct HistoryEntry {
  std::string url;
  std::string title;
  std::uint64_t visited_at = 0;  // ms since the epoch
  std::uint64_t visit_id = 0;
  std::uint64_t journey_id = 0;  // visit_id of the visit that began this chain
  std::optional<std::uint64_t> predecessor_id;
  std::string window_id;
  std::string tab_id;

  bool operator==(const HistoryEntry&) const = default;
};

inline constexpr std::string_view kHistoryFileName = "history.json";
inline constexpr std::size_t kHistoryCap = 5000;

// The `entries` of history.json, oldest visit first; an error for an unreadable file.
Result<std::vector<HistoryEntry>> read_history_file(std::string_view text);
// Compact: {"entries":[...]}.
std::string write_history_file(const std::vector<HistoryEntry>& entries);

OrderedJson history_entry_json(const HistoryEntry& entry);
OrderedJson history_entries_json(const std::vector<HistoryEntry>& entries);

}  // namespace tov::store
