#pragma once

// How many reports a page may have handled: a page can post reports as fast as its script runs,
// and some of them make the browser read the vault's list. Each view has a small budget that
// refills with time, within a larger one of its site (browser/bridge/site_report_budgets.h); what
// is over them is dropped. The vault's reports (a request for the logins to choose from and a
// submitted login) have a far smaller one of their own, as a user focuses and submits at a human
// pace. Main thread.

#include <chrono>
#include <cstdint>
#include <functional>

#include "browser/bridge/page_reports.h"

namespace tov::browser {

enum class ReportWeight : std::uint8_t { Plain, Vault };

// The vault's reports weigh more: a request for the logins to choose from and a submitted login.
ReportWeight report_weight(const PageReport& report);

class ReportBudget {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Any report: 40 at once, then 20 a second.
  static constexpr double kPlainBurst = 40;
  static constexpr double kPlainPerSecond = 20;
  // The vault's reports besides: 6 at once, then 2 a second.
  static constexpr double kVaultBurst = 6;
  static constexpr double kVaultPerSecond = 2;

  // `shares` budgets of the sizes above in one (a site's, shared by its views).
  explicit ReportBudget(Clock clock = [] { return std::chrono::steady_clock::now(); },
                        double shares = 1);

  // Takes one from that weight's budget; false (and nothing taken) when it is spent. Every
  // report takes from the plain budget, the vault's from their own as well.
  bool take(ReportWeight weight);
  // Whether one is left of that weight's budget, taking nothing.
  bool has(ReportWeight weight);
  // Takes one of that weight's budget, as far as there is one.
  void spend(ReportWeight weight);

  // Whether it has refilled whole: as good as a new budget.
  bool rested();

 private:
  struct Bucket {
    double tokens;
    double burst;
    double per_second;
  };
  void refill();
  Bucket& bucket(ReportWeight weight) { return weight == ReportWeight::Vault ? m_vault : m_plain; }

  Clock m_clock;
  std::chrono::steady_clock::time_point m_last;
  Bucket m_plain;
  Bucket m_vault;
};

}  // namespace tov::browser
