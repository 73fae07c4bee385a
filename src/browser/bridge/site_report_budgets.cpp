#include "browser/bridge/site_report_budgets.h"

#include <iterator>
#include <utility>

namespace tov::browser {

SiteReportBudgets::SiteReportBudgets(ReportBudget::Clock clock) : m_clock(std::move(clock)) {}

bool SiteReportBudgets::take(const std::string& site, bool is_private, ReportWeight weight) {
  const std::string key = (is_private ? "private " : "normal ") + site;
  auto found = m_budgets.find(key);
  if (found == m_budgets.end()) {
    if (m_budgets.size() >= kMostKept) {
      for (auto it = m_budgets.begin(); it != m_budgets.end();) {
        it = it->second.rested() ? m_budgets.erase(it) : std::next(it);
      }
    }
    found = m_budgets.emplace(key, ReportBudget(m_clock)).first;
  }
  return found->second.take(weight);
}

}  // namespace tov::browser
