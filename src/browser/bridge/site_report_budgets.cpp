/*
 * Decides whether one more report from a view is served, charging it to the view's own budget and
 * to its site's shared cap. `take` looks up or creates both, checks them, and only then spends, so
 * a refusal spends from neither.
 */
#include "browser/bridge/site_report_budgets.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tov::browser {

SiteReportBudgets::SiteReportBudgets(ReportBudget::Clock clock) : m_clock(std::move(clock)) {}

SiteReportBudgets::Site& SiteReportBudgets::site(const std::string& key) {
  auto found = m_sites.find(key);
  if (found != m_sites.end()) return found->second;
  if (m_sites.size() >= kMostKept) {
    // The sweep drops only sites whose cap and views are all at rest, so the map can still grow
    // past kMostKept when none qualifies.
    for (auto it = m_sites.begin(); it != m_sites.end();) {
      Site& s = it->second;
      const bool rested = s.cap.rested() && std::all_of(s.views.begin(), s.views.end(),
                                                        [](auto& v) { return v.second.rested(); });
      it = rested ? m_sites.erase(it) : std::next(it);
    }
  }
  return m_sites.emplace(key, Site{ReportBudget(m_clock, kSiteShares), {}}).first->second;
}

ReportBudget& SiteReportBudgets::view(Site& site, const std::string& view) {
  auto found = site.views.find(view);
  if (found != site.views.end()) return found->second;
  if (site.views.size() >= kMostViewsKept) {
    for (auto it = site.views.begin(); it != site.views.end();) {
      it = it->second.rested() ? site.views.erase(it) : std::next(it);
    }
  }
  return site.views.emplace(view, ReportBudget(m_clock)).first->second;
}

bool SiteReportBudgets::take(const std::string& site_name, bool is_private,
                             const std::string& view_label, ViewStanding standing,
                             ReportWeight weight) {
  Site& s = site((is_private ? "private " : "normal ") + site_name);
  ReportBudget& v = view(s, view_label);
  if (!v.has(weight)) return false;
  // A view in front skips this check, yet its reports are still charged to the cap below.
  if (standing == ViewStanding::Behind && !s.cap.has(weight)) return false;
  v.spend(weight);
  s.cap.spend(weight);
  return true;
}

}  // namespace tov::browser
