// The history commands: read, recent pages, and pruning. None of them emits an event.

#include <algorithm>

#include "core/args.h"
#include "core/window_privacy.h"
#include "store/history_cleared.h"
#include "store/store.h"
#include "store/store_commands.h"

namespace tov::store {

namespace {

constexpr std::uint64_t kRecentPagesMax = 24;

Store& store_of(const Call& call) {
  return call.app.state<Store>();
}

CommandResult recent_pages(const Call& call) {
  auto limit = Args(call).u64("limit");
  if (!limit) return limit.error();
  // A private window's pages never show the profile's history, whatever its interface asks.
  if (window_is_private(call.app, call.caller.window_label)) {
    return make_error(std::string(kRecentPagesPrivateRefusal));
  }
  // The cap bounds the answer whatever is asked: a limit of 100 gives at most 24 entries, and a
  // limit of 0 gives none.
  std::uint64_t n = std::min(*limit, kRecentPagesMax);
  std::vector<HistoryEntry> recent;
  store_of(call).update_history([&](std::vector<HistoryEntry>& history) {
    // The list is stored oldest first, so walking it backwards puts the newest visit first in the
    // answer.
    for (auto it = history.rbegin(); it != history.rend() && recent.size() < n; ++it) {
      recent.push_back(*it);
    }
    // The pass only reads, so it reports that nothing needs saving.
    return Save::No;
  });
  return to_answer(history_entries_json(recent));
}

CommandResult remove_visit(const Call& call) {
  Args args(call);
  auto url = args.text("url");
  if (!url) return url.error();
  auto visited_at = args.u64("visitedAt");
  if (!visited_at) return visited_at.error();
  Save removed = store_of(call).update_history([&](std::vector<HistoryEntry>& history) {
    // Address and time must both match, so other visits to the same address stay. If several
    // entries share both, all of them go.
    auto gone = std::erase_if(history, [&](const HistoryEntry& e) {
      return e.url == *url && e.visited_at == *visited_at;
    });
    return gone > 0 ? Save::Yes : Save::No;
  });
  // True only when an entry was removed; repeating the same request answers false.
  return Json(removed == Save::Yes);
}

CommandResult clear_history_since(const Call& call) {
  auto since = Args(call).u64("since");
  if (!since) return since.error();
  std::size_t removed = 0;
  store_of(call).update_history([&](std::vector<HistoryEntry>& history) {
    // The bound is inclusive: with since at 1000, visits at 1000 and 1001 go and one at 999 stays.
    removed = std::erase_if(history, [&](const HistoryEntry& e) { return e.visited_at >= *since; });
    return removed > 0 ? Save::Yes : Save::No;
  });
  // Called after update_history has returned, and also when no visit matched, so the listener runs
  // even for a count of 0.
  history_cleared();
  return Json(static_cast<std::uint64_t>(removed));
}

}  // namespace

void register_history_commands(CommandTable& table) {
  table.add("get_history", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    return to_answer(history_entries_json(store_of(call).history()));
  });
  table.add("recent_pages", RunMode::AtOnce, recent_pages);
  table.add("remove_visit", RunMode::AtOnce, remove_visit);
  table.add("clear_history_since", RunMode::AtOnce, clear_history_since);
  table.add("clear_history", RunMode::AtOnce, [](const Call& call) -> CommandResult {
    // Written also when the history was already empty.
    store_of(call).clear_history();
    return Json(nullptr);
  });
}

}  // namespace tov::store
