#pragma once

// The report budgets of pages by view and by site: each view has a budget of its own, so one
// view's page reporting in a loop leaves the other views of its site theirs (their icons,
// address changes and the login chooser's requests); and all the views of one site draw on a
// cap of a few views' worth, so a page that opens more views of its site (popups on the user's
// click, new tabs) multiplies nothing beyond it. The view the user is working in (shown in the
// focused window) is served within its own budget even when its site's cap is spent. Private
// windows' sites keep budgets of their own. Main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "browser/bridge/page_report_budget.h"

namespace tov::browser {

enum class ViewStanding : std::uint8_t { InFront, Behind };

class SiteReportBudgets {
 public:
  // Sites kept before those at rest again (as good as new) are let go; the same for the views
  // of one site.
  static constexpr std::size_t kMostKept = 256;
  static constexpr std::size_t kMostViewsKept = 64;
  // A site's cap, in views' budgets.
  static constexpr double kSiteShares = 3;

  explicit SiteReportBudgets(ReportBudget::Clock clock = [] {
    return std::chrono::steady_clock::now();
  });

  // Takes one of that weight from the budget of `view` showing `site` (in a private window or
  // not) and from the site's cap; false, and nothing taken, when the view's is spent, or the
  // site's while the view is behind.
  bool take(const std::string& site, bool is_private, const std::string& view,
            ViewStanding standing, ReportWeight weight);

  std::size_t kept() const { return m_sites.size(); }

 private:
  struct Site {
    ReportBudget cap;
    std::unordered_map<std::string, ReportBudget> views;
  };
  Site& site(const std::string& key);
  ReportBudget& view(Site& site, const std::string& view);

  ReportBudget::Clock m_clock;
  std::unordered_map<std::string, Site> m_sites;
};

}  // namespace tov::browser
