// How a finished page load becomes a history visit: ids, predecessors, journeys, refreshes and
// the cap.

#include <gtest/gtest.h>

#include <limits>

#include "browser/navigation/page_handlers.h"

namespace tov::browser {
namespace {

using store::HistoryEntry;
using store::VisitRecord;

// Each visit built here belongs to window "main". Leaving out the predecessor means the tab was
// not opened from a visit, so add_visit has to look for one in the tab's own history.
VisitRecord visit(std::string url, std::string tab, std::uint64_t at,
                  std::optional<std::uint64_t> predecessor = std::nullopt) {
  return VisitRecord{std::move(url), "main", std::move(tab), predecessor, at};
}

HistoryEntry old_entry(std::string url, std::string tab) {
  HistoryEntry e;
  e.url = std::move(url);
  e.tab_id = std::move(tab);
  return e;  // visit id 0: written before visit ids existed
}

TEST(HistoryRules, VisitsInOneTabFollowEachOtherOnOneJourney) {
  std::vector<HistoryEntry> history;
  add_visit(history, visit("https://a/", "tab-1", 10));
  add_visit(history, visit("https://b/", "tab-1", 20));
  // Asserted rather than expected, because the indexing below would run past the end of a shorter
  // vector.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].visit_id, 1u);
  // A journey takes the id of the visit that starts it, so the second visit below has id 2 but
  // stays on journey 1.
  EXPECT_EQ(history[0].journey_id, 1u);
  EXPECT_EQ(history[0].predecessor_id, std::nullopt);
  EXPECT_EQ(history[0].title, "");
  EXPECT_EQ(history[1].visit_id, 2u);
  EXPECT_EQ(history[1].predecessor_id, 1u);
  EXPECT_EQ(history[1].journey_id, 1u);
  EXPECT_EQ(history[1].window_id, "main");
  EXPECT_EQ(history[1].tab_id, "tab-1");
  EXPECT_EQ(history[1].visited_at, 20u);
}

TEST(HistoryRules, AReloadInTheSameTabRefreshesTheNewestVisit) {
  std::vector<HistoryEntry> history;
  add_visit(history, visit("https://a/", "tab-1", 10));
  // Same address and same tab as the newest entry: its time moves from 10 to 30 in place, and no
  // id is used up.
  add_visit(history, visit("https://a/", "tab-1", 30));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].visited_at, 30u);

  // The same address in another tab is a visit of its own; so is a reload after it.
  add_visit(history, visit("https://a/", "tab-2", 40));
  // tab-1's earlier visit is no longer the newest entry, since tab-2's came between, so this one
  // is appended as id 3. Its predecessor is tab-1's own last visit, 1, not the entry just before
  // it.
  add_visit(history, visit("https://a/", "tab-1", 50));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].tab_id, "tab-2");
  EXPECT_EQ(history[1].predecessor_id, std::nullopt);
  EXPECT_EQ(history[1].journey_id, 2u);
  EXPECT_EQ(history[2].predecessor_id, 1u);
  EXPECT_EQ(history[2].journey_id, 1u);
}

TEST(HistoryRules, ATabOpenedFromAVisitKeepsThatPredecessorAndItsJourney) {
  std::vector<HistoryEntry> history;
  add_visit(history, visit("https://a/", "tab-1", 1));
  add_visit(history, visit("https://b/", "tab-1", 2));
  add_visit(history, visit("https://c/", "tab-3", 3, /*predecessor=*/2));
  // tab-3 already has visit 3, yet the predecessor passed in wins over the tab's own latest visit.
  add_visit(history, visit("https://d/", "tab-3", 4, /*predecessor=*/2));
  EXPECT_EQ(history[2].predecessor_id, 2u);
  EXPECT_EQ(history[2].journey_id, 1u);
  EXPECT_EQ(history[3].predecessor_id, 2u);
  EXPECT_EQ(history[3].journey_id, 1u);

  // A predecessor that is no longer stored starts a journey of its own.
  add_visit(history, visit("https://e/", "tab-4", 5, /*predecessor=*/99));
  EXPECT_EQ(history[4].predecessor_id, 99u);
  EXPECT_EQ(history[4].journey_id, history[4].visit_id);
}

TEST(HistoryRules, OldEntriesWithoutIdsAreNumberedFirst) {
  std::vector<HistoryEntry> history = {old_entry("https://old1/", "tab-1"),
                                       old_entry("https://old2/", "tab-9")};
  history[1].visit_id = 0;
  HistoryEntry numbered = old_entry("https://n/", "tab-5");
  numbered.visit_id = 7;
  numbered.journey_id = 7;
  // The order is now old1 (id 0), n (id 7), old2 (id 0), so the numbered entry sits between two
  // unnumbered ones.
  history.insert(history.begin() + 1, numbered);

  add_visit(history, visit("https://new/", "tab-1", 9));
  ASSERT_EQ(history.size(), 4u);
  // Numbering goes on above the highest stored id, 7, in list order: old1 gets 8, old2 gets 9, and
  // the new visit 10.
  EXPECT_EQ(history[0].visit_id, 8u);
  EXPECT_EQ(history[0].journey_id, 8u);
  EXPECT_EQ(history[2].visit_id, 9u);
  EXPECT_EQ(history[2].journey_id, 9u);
  EXPECT_EQ(history[3].visit_id, 10u);
  EXPECT_EQ(history[3].predecessor_id, 8u);  // tab-1's newest numbered visit
  EXPECT_EQ(history[3].journey_id, 8u);
}

TEST(HistoryRules, TheNewestFiveThousandAreKept) {
  std::vector<HistoryEntry> history;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    // A new address and tab each time keeps any visit from refreshing another, so the ids run from
    // 1 to 5000.
    add_visit(history, visit("https://s/" + std::to_string(i), "tab-" + std::to_string(i), i));
  }
  ASSERT_EQ(history.size(), 5000u);
  // One past the cap drops the oldest, s/0. Ids still count on to 5001, so they do not follow the
  // vector's size.
  add_visit(history, visit("https://last/", "tab-x", 9999));
  ASSERT_EQ(history.size(), 5000u);
  EXPECT_EQ(history.front().url, "https://s/1");
  EXPECT_EQ(history.back().url, "https://last/");
  EXPECT_EQ(history.back().visit_id, 5001u);
}

TEST(HistoryRules, IdsStopAtTheLargestValue) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  std::vector<HistoryEntry> history = {old_entry("https://a/", "tab-1")};
  history[0].visit_id = kMax;
  history[0].journey_id = kMax;
  add_visit(history, visit("https://b/", "tab-2", 1));
  // Adding one would wrap to 0, the value that marks an entry without an id. The id stays at the
  // maximum instead, so both entries now share it.
  EXPECT_EQ(history.back().visit_id, kMax);
}

}  // namespace
}  // namespace tov::browser
