#include "base/site_rule.h"

#include <glib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace tov {

namespace {

// Shared hosts every list has held for years, from across the list (the private part comes
// last, so a list cut short loses those first), and suffixes of two labels of the ICANN part.
constexpr std::array<const char*, 12> kWellKnownSuffixes = {
    "co.uk",       "com.au",        "co.jp",       "blogspot.com",     "github.io",
    "appspot.com", "herokuapp.com", "netlify.app", "s3.amazonaws.com", "pages.dev",
    "vercel.app",  "web.app",
};

// A newer list may drop a few suffixes; one with far fewer than the compiled-in list is cut.
constexpr int kFewestSuffixesPercent = 90;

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

std::string site_of_host(std::string_view host) {
  const psl_ctx_t* list = public_suffixes();
  if (!list || is_ip_literal(host)) return std::string(host);
  const std::string text(host);
  const char* domain = psl_registrable_domain(list, text.c_str());
  return domain ? std::string(domain) : text;
}

std::string site_of_address(std::string_view address) {
  const std::string text(address);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return text;
  const char* named = g_uri_get_host(uri);
  std::string host = named ? named : "";
  g_uri_unref(uri);
  if (host.empty()) return text;
  for (char& c : host) c = g_ascii_tolower(c);
  // GUri keeps an IPv6 literal without its brackets.
  if (host.find(':') != std::string::npos) return "[" + host + "]";
  return site_of_host(host);
}

bool public_suffixes_read_whole(const psl_ctx_t* list) {
  const psl_ctx_t* builtin = psl_builtin();
  if (!list) return false;
  if (!builtin || list == builtin) return true;
  for (const char* suffix : kWellKnownSuffixes) {
    if (psl_is_public_suffix(builtin, suffix) && !psl_is_public_suffix(list, suffix)) return false;
  }
  // Counts are known of lists read from text; a compiled list tells none (-1).
  const int had = psl_suffix_count(builtin);
  const int has = psl_suffix_count(list);
  return had <= 0 || has < 0 || has * 100 >= had * kFewestSuffixesPercent;
}

const psl_ctx_t* newest_public_suffixes(const std::filesystem::path& file) {
  // libpsl compares the dates of its compiled-in list, the distribution's file (kept up to date
  // by the system's package, when installed) and `file`, and reads the newest.
  const std::string name = file.string();
  psl_ctx_t* newest = psl_latest(name.empty() ? nullptr : name.c_str());
  if (public_suffixes_read_whole(newest)) return newest;
  std::fprintf(stderr,
               "tovrelin: the newest public suffix list%s%s does not read whole; sites are "
               "found by the list built into the browser\n",
               name.empty() ? "" : " of ", name.c_str());
  if (newest != psl_builtin()) psl_free(newest);
  return psl_builtin();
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

}  // namespace tov
