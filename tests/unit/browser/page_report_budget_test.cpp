#include "browser/bridge/page_report_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/bridge/site_report_budgets.h"

namespace tov::browser {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
  std::chrono::steady_clock::time_point at{std::chrono::hours(10)};
};

int taken(ReportBudget& budget, ReportWeight weight, int tries) {
  int n = 0;
  for (int i = 0; i < tries; ++i) n += budget.take(weight) ? 1 : 0;
  return n;
}

TEST(ReportBudget, APageInALoopGetsABurstThenOnlyWhatRefills) {
  ManualClock clock;
  ReportBudget budget([&] { return clock.at; });
  EXPECT_EQ(taken(budget, ReportWeight::Plain, 1000), 40);
  EXPECT_EQ(taken(budget, ReportWeight::Vault, 1000), 6);
  clock.at += 500ms;
  EXPECT_EQ(taken(budget, ReportWeight::Plain, 1000), 10);
  EXPECT_EQ(taken(budget, ReportWeight::Vault, 1000), 1);
  // A quiet page gets its whole burst back, never more.
  clock.at += 1h;
  EXPECT_EQ(taken(budget, ReportWeight::Plain, 1000), 40);
  EXPECT_EQ(taken(budget, ReportWeight::Vault, 1000), 6);
}

// One step of the views' reports: `tries` reports of one view, of which `taken` go through.
struct Step {
  const char* view;
  ViewStanding standing;
  ReportWeight weight;
  int tries;
  int taken;
  // Time passed before the step.
  std::chrono::milliseconds after{0};
  const char* site = "a.example";
  bool is_private = false;
};

constexpr auto kBehind = ViewStanding::Behind;
constexpr auto kFront = ViewStanding::InFront;
constexpr auto kPlain = ReportWeight::Plain;
constexpr auto kVault = ReportWeight::Vault;

TEST(ReportBudget, EachViewHasItsOwnWithinItsSitesCap) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a view reporting in a loop leaves another view of its site its whole budget",
       {{"tab-1", kBehind, kPlain, 1000, 40},
        {"tab-2", kBehind, kPlain, 1000, 40},
        {"tab-1", kBehind, kPlain, 1000, 10, 500ms},
        {"tab-2", kBehind, kPlain, 1000, 10}}},
      {"the login chooser's requests of one view are not spent by another's",
       {{"tab-1", kFront, kVault, 1000, 6},
        {"tab-2", kBehind, kVault, 1000, 6},
        {"tab-2", kBehind, kVault, 1000, 1, 500ms}}},
      {"views past the site's cap get nothing: more popups bring no more",
       {{"popup-1", kBehind, kPlain, 1000, 40},
        {"popup-2", kBehind, kPlain, 1000, 40},
        {"popup-3", kBehind, kPlain, 1000, 40},
        {"popup-4", kBehind, kPlain, 1000, 0},
        {"popup-1", kBehind, kPlain, 1000, 20, 1000ms},
        {"popup-2", kBehind, kPlain, 1000, 20},
        {"popup-3", kBehind, kPlain, 1000, 20},
        {"popup-4", kBehind, kPlain, 1000, 0}}},
      {"the view the user works in is served from its own when the cap is spent",
       {{"popup-1", kBehind, kVault, 1000, 6},
        {"popup-2", kBehind, kVault, 1000, 6},
        {"popup-3", kBehind, kVault, 1000, 6},
        {"tab-2", kBehind, kVault, 1000, 0},
        {"tab-1", kFront, kVault, 1000, 6},
        {"tab-1", kFront, kPlain, 1000, 40},
        {"popup-1", kBehind, kPlain, 1000, 40},
        {"popup-2", kBehind, kPlain, 1000, 40},
        {"tab-1", kFront, kPlain, 1000, 10, 500ms},
        {"tab-2", kBehind, kPlain, 1000, 20}}},
      {"other sites, and the site in a private window, keep theirs",
       {{"popup-1", kBehind, kPlain, 1000, 40},
        {"popup-2", kBehind, kPlain, 1000, 40},
        {"popup-3", kBehind, kPlain, 1000, 40},
        {"popup-1", kBehind, kPlain, 1000, 40, 0ms, "b.example"},
        {"popup-4", kBehind, kPlain, 1000, 40, 0ms, "a.example", true}}},
      {"a quiet view gets its whole budget back, never more",
       {{"tab-1", kBehind, kPlain, 1000, 40},
        {"tab-1", kBehind, kPlain, 1000, 40, std::chrono::hours(1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    SiteReportBudgets budgets([&] { return clock.at; });
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      clock.at += step.after;
      int n = 0;
      for (int t = 0; t < step.tries; ++t) {
        n += budgets.take(step.site, step.is_private, step.view, step.standing, step.weight) ? 1 : 0;
      }
      EXPECT_EQ(n, step.taken);
    }
  }
}

int taken(SiteReportBudgets& budgets, const std::string& site, ReportWeight weight, int tries) {
  int n = 0;
  for (int i = 0; i < tries; ++i) n += budgets.take(site, false, "tab-1", kBehind, weight) ? 1 : 0;
  return n;
}

TEST(ReportBudget, OnlyBudgetsAsGoodAsNewAreLetGo) {
  ManualClock clock;
  SiteReportBudgets budgets([&] { return clock.at; });
  EXPECT_EQ(taken(budgets, "spent.example", ReportWeight::Plain, 1000), 40);
  for (std::size_t i = 0; i < SiteReportBudgets::kMostKept; ++i) {
    budgets.take("site" + std::to_string(i) + ".example", false, "tab-1", kBehind,
                 ReportWeight::Plain);
  }
  // Many sites later, the spent one is still spent; rested ones went.
  EXPECT_EQ(taken(budgets, "spent.example", ReportWeight::Plain, 1000), 0);
  clock.at += 1h;
  budgets.take("late.example", false, "tab-1", kBehind, ReportWeight::Plain);
  EXPECT_LE(budgets.kept(), SiteReportBudgets::kMostKept);
  EXPECT_EQ(taken(budgets, "spent.example", ReportWeight::Plain, 1000), 40);
}

TEST(ReportBudget, TheVaultsReportsWeighMore) {
  EXPECT_EQ(report_weight(CredentialSubmit{"t", "u", "p"}), ReportWeight::Vault);
  EXPECT_EQ(report_weight(CandidatesRequest{"a.example"}), ReportWeight::Vault);
  EXPECT_EQ(report_weight(AddressReport{"https://a.example/#x"}), ReportWeight::Plain);
  EXPECT_EQ(report_weight(AutofillReport{}), ReportWeight::Plain);
}

}  // namespace
}  // namespace tov::browser
