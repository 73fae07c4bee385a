#include "kofra/index/host_rules.h"

#include <glib.h>

#include <array>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "browser/web_address.h"

namespace tov::kofra {
namespace {

// The only public suffixes consulted: a full public-suffix list is not part of this rule.
constexpr std::array<std::string_view, 8> kTwoLabelSuffixes = {
    "co.uk", "org.uk", "ac.uk", "gov.uk", "co.jp", "co.nz", "com.au", "co.za"};

std::vector<std::string_view> labels_of(std::string_view host) {
  std::vector<std::string_view> labels;
  std::size_t at = 0;
  for (;;) {
    const std::size_t dot = host.find('.', at);
    if (dot == std::string_view::npos) {
      labels.push_back(host.substr(at));
      return labels;
    }
    labels.push_back(host.substr(at, dot - at));
    at = dot + 1;
  }
}

std::string join_last(const std::vector<std::string_view>& labels, std::size_t count) {
  std::string out;
  for (std::size_t i = labels.size() - count; i < labels.size(); ++i) {
    if (i != labels.size() - count) out += '.';
    out += labels[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> host_of_url(std::string_view address) {
  const std::string_view trimmed = trim_white_space(address);
  if (trimmed.empty()) return std::nullopt;
  std::string text(trimmed);
  if (text.find("://") == std::string::npos) text = "https://" + text;
  auto url = browser::parse_url(text);
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  // The parser keeps an IPv6 literal without its brackets; a serialized host has them.
  if (url->host->find(':') != std::string::npos) return "[" + *url->host + "]";
  return *url->host;
}

std::optional<std::string> normalize_host(std::string_view host) {
  std::string_view text = trim_white_space(host);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string valid = utf8_lossy(text);
  std::unique_ptr<char, decltype(&g_free)> lower(
      g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())), &g_free);
  std::string out(lower.get());
  if (out.starts_with("www.")) out.erase(0, 4);
  return out;
}

std::optional<std::string> registrable_domain(std::string_view address) {
  auto host = host_of_url(address);
  if (!host) return std::nullopt;
  auto normalized = normalize_host(*host);
  if (!normalized) return std::nullopt;
  const auto labels = labels_of(*normalized);
  if (labels.size() < 3) return normalized;
  const std::string last_two = join_last(labels, 2);
  for (auto suffix : kTwoLabelSuffixes) {
    if (last_two == suffix) return join_last(labels, 3);
  }
  return last_two;
}

}  // namespace tov::kofra
