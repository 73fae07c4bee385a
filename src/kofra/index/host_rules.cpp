#include "kofra/index/host_rules.h"

#include <glib.h>

#include <libpsl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/utf8.h"
#include "browser/model/web_address.h"

namespace tov::kofra {
namespace {

// The list sites are found by: the one compiled into the library until the newest list has
// been read (sites are asked for on the main thread, which never reads the disk), then that.
std::atomic<const psl_ctx_t*>& loaded_suffixes() {
  static std::atomic<const psl_ctx_t*> list{nullptr};
  return list;
}

const psl_ctx_t* public_suffixes() {
  if (const psl_ctx_t* list = loaded_suffixes().load(std::memory_order_acquire)) return list;
  return psl_builtin();
}

bool is_ip_literal(std::string_view host) {
  if (host.starts_with('[')) return true;
  const std::string text(host);
  return g_hostname_is_ip_address(text.c_str());
}

}  // namespace

const psl_ctx_t* newest_public_suffixes(const std::filesystem::path& file) {
  // libpsl compares the dates of its compiled-in list, the distribution's file (kept up to date
  // by the system's package, when installed) and `file`, and reads the newest.
  const std::string name = file.string();
  return psl_latest(name.empty() ? nullptr : name.c_str());
}

void use_public_suffixes(const psl_ctx_t* list) {
  // Lists are kept for the rest of the run: a site being worked out may still read one.
  loaded_suffixes().store(list, std::memory_order_release);
}

void load_newest_public_suffixes() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const psl_ctx_t* list = newest_public_suffixes({})) use_public_suffixes(list);
  });
}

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
