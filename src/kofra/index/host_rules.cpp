#include "kofra/index/host_rules.h"

#include <glib.h>

#include <memory>
#include <string>

#include "base/utf8.h"
#include "browser/model/web_address.h"

namespace tov::kofra {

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
  return site_of_host(*normalized);
}

}  // namespace tov::kofra
