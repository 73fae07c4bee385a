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

ReportBudget::ReportBudget(Clock clock) : m_clock(std::move(clock)), m_last(m_clock()) {}

void ReportBudget::refill(Bucket& bucket, std::chrono::steady_clock::time_point now) const {
  const std::chrono::duration<double> elapsed = now - m_last;
  if (elapsed.count() <= 0) return;
  bucket.tokens = std::min(bucket.burst, bucket.tokens + elapsed.count() * bucket.per_second);
}

bool ReportBudget::take(ReportWeight weight) {
  const auto now = m_clock();
  refill(m_plain, now);
  refill(m_vault, now);
  m_last = std::max(m_last, now);
  Bucket& bucket = weight == ReportWeight::Vault ? m_vault : m_plain;
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

bool ReportBudget::rested() {
  const auto now = m_clock();
  refill(m_plain, now);
  refill(m_vault, now);
  m_last = std::max(m_last, now);
  return m_plain.tokens >= m_plain.burst && m_vault.tokens >= m_vault.burst;
}

}  // namespace tov::browser
