#include "browser/bridge/page_report_budget.h"

#include <gtest/gtest.h>

#include <string>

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

int taken(SiteReportBudgets& budgets, const std::string& site, bool is_private, ReportWeight weight,
          int tries) {
  int n = 0;
  for (int i = 0; i < tries; ++i) n += budgets.take(site, is_private, weight) ? 1 : 0;
  return n;
}

TEST(ReportBudget, ThePagesOfOneSiteShareOneBudget) {
  ManualClock clock;
  SiteReportBudgets budgets([&] { return clock.at; });
  // A page spends its budget, then opens popups of its site on the user's click: they bring
  // no fresh budget of their own.
  EXPECT_EQ(taken(budgets, "a.example", false, ReportWeight::Plain, 30), 30);
  EXPECT_EQ(taken(budgets, "a.example", false, ReportWeight::Plain, 1000), 10);
  EXPECT_EQ(taken(budgets, "a.example", false, ReportWeight::Vault, 1000), 6);
  EXPECT_EQ(taken(budgets, "a.example", false, ReportWeight::Vault, 1000), 0);
  // Other sites, and the site in a private window, keep theirs.
  EXPECT_EQ(taken(budgets, "b.example", false, ReportWeight::Plain, 1000), 40);
  EXPECT_EQ(taken(budgets, "a.example", true, ReportWeight::Plain, 1000), 40);
  clock.at += 500ms;
  EXPECT_EQ(taken(budgets, "a.example", false, ReportWeight::Plain, 1000), 10);
}

TEST(ReportBudget, OnlyBudgetsAsGoodAsNewAreLetGo) {
  ManualClock clock;
  SiteReportBudgets budgets([&] { return clock.at; });
  EXPECT_EQ(taken(budgets, "spent.example", false, ReportWeight::Plain, 1000), 40);
  for (std::size_t i = 0; i < SiteReportBudgets::kMostKept; ++i) {
    budgets.take("site" + std::to_string(i) + ".example", false, ReportWeight::Plain);
  }
  // Many sites later, the spent one is still spent; rested ones went.
  EXPECT_EQ(taken(budgets, "spent.example", false, ReportWeight::Plain, 1000), 0);
  clock.at += 1h;
  budgets.take("late.example", false, ReportWeight::Plain);
  EXPECT_LE(budgets.kept(), SiteReportBudgets::kMostKept);
  EXPECT_EQ(taken(budgets, "spent.example", false, ReportWeight::Plain, 1000), 40);
}

TEST(ReportBudget, TheVaultsReportsWeighMore) {
  EXPECT_EQ(report_weight(CredentialSubmit{"t", "u", "p"}), ReportWeight::Vault);
  EXPECT_EQ(report_weight(CandidatesRequest{"a.example"}), ReportWeight::Vault);
  EXPECT_EQ(report_weight(AddressReport{"https://a.example/#x"}), ReportWeight::Plain);
  EXPECT_EQ(report_weight(AutofillReport{}), ReportWeight::Plain);
}

}  // namespace
}  // namespace tov::browser
