#include "browser/bridge/page_report_budget.h"

#include <gtest/gtest.h>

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

TEST(ReportBudget, TheVaultsReportsWeighMore) {
  EXPECT_EQ(report_weight(CredentialSubmit{"t", "u", "p"}), ReportWeight::Vault);
  EXPECT_EQ(report_weight(CandidatesRequest{"a.example"}), ReportWeight::Vault);
  EXPECT_EQ(report_weight(AddressReport{"https://a.example/#x"}), ReportWeight::Plain);
  EXPECT_EQ(report_weight(AutofillReport{}), ReportWeight::Plain);
}

}  // namespace
}  // namespace tov::browser
