#pragma once

// The report budgets of pages by their site: every view showing a page of one site spends the
// same budget, so a page that opens more views of its site (popups on the user's click, new
// tabs) gets no fresh budget with each. Private windows' sites keep budgets of their own. Main
// thread.

#include <cstddef>
#include <string>
#include <unordered_map>

#include "browser/bridge/page_report_budget.h"

namespace tov::browser {

class SiteReportBudgets {
 public:
  // Budgets kept before those of sites at rest again (as good as new) are let go.
  static constexpr std::size_t kMostKept = 256;

  explicit SiteReportBudgets(ReportBudget::Clock clock = [] {
    return std::chrono::steady_clock::now();
  });

  // Takes one from the budget of `site` (in a private window or not) for that weight.
  bool take(const std::string& site, bool is_private, ReportWeight weight);

  std::size_t kept() const { return m_budgets.size(); }

 private:
  ReportBudget::Clock m_clock;
  std::unordered_map<std::string, ReportBudget> m_budgets;
};

}  // namespace tov::browser
