/*
 * Keeps two token buckets, one per weight, that refill by elapsed clock time whenever they are
 * asked about, so no timer runs for them.
 */
#include "browser/bridge/page_report_budget.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace tov::browser {

ReportWeight report_weight(const PageReport& report) {
  const bool vault = std::holds_alternative<CandidatesRequest>(report) ||
                     std::holds_alternative<CredentialSubmit>(report);
  return vault ? ReportWeight::Vault : ReportWeight::Plain;
}

ReportBudget::ReportBudget(Clock clock, double shares)
    : m_clock(std::move(clock)),
      m_last(m_clock()),
      m_plain{kPlainBurst * shares, kPlainBurst * shares, kPlainPerSecond * shares},
      m_vault{kVaultBurst * shares, kVaultBurst * shares, kVaultPerSecond * shares} {}

void ReportBudget::refill() {
  const auto now = m_clock();
  const std::chrono::duration<double> elapsed = now - m_last;
  // A clock that has not moved adds nothing, and the last time stays as it was.
  if (elapsed.count() <= 0) return;
  for (Bucket* b : {&m_plain, &m_vault}) {
    b->tokens = std::min(b->burst, b->tokens + elapsed.count() * b->per_second);
  }
  m_last = now;
}

bool ReportBudget::has(ReportWeight weight) {
  refill();
  // Tokens are fractions: with one share, an empty vault bucket gains 2 a second and so admits a
  // report again after 0.5 s.
  return bucket(weight).tokens >= 1;
}

void ReportBudget::spend(ReportWeight weight) {
  refill();
  Bucket& b = bucket(weight);
  b.tokens = std::max(0.0, b.tokens - 1);
}

bool ReportBudget::take(ReportWeight weight) {
  if (!has(weight)) return false;
  spend(weight);
  return true;
}

bool ReportBudget::rested() {
  refill();
  // The refill caps at exactly the burst, so this comparison of doubles can hold.
  return m_plain.tokens >= m_plain.burst && m_vault.tokens >= m_vault.burst;
}

}  // namespace tov::browser
