#include "kofra/index/host_rules.h"

#include <glib.h>

#include <libpsl.h>

#include <memory>

#include "base/utf8.h"
#include "browser/web_address.h"

namespace tov::kofra {
namespace {

// The list compiled into the library: reading the system's copy would touch the disk, and this
// is asked on the main thread.
const psl_ctx_t* public_suffixes() {
  static const psl_ctx_t* list = psl_builtin();
  return list;
}

bool is_ip_literal(std::string_view host) {
  if (host.starts_with('[')) return true;
  const std::string text(host);
  return g_hostname_is_ip_address(text.c_str());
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

std::string site_of_host(std::string_view host) {
  const psl_ctx_t* list = public_suffixes();
  if (!list || is_ip_literal(host)) return std::string(host);
  const std::string text(host);
  const char* domain = psl_registrable_domain(list, text.c_str());
  return domain ? std::string(domain) : text;
}

std::optional<std::string> registrable_domain(std::string_view address) {
  auto host = host_of_url(address);
  if (!host) return std::nullopt;
  auto normalized = normalize_host(*host);
  if (!normalized) return std::nullopt;
  return site_of_host(*normalized);
}

}  // namespace tov::kofra
