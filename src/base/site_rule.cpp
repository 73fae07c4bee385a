#include "base/site_rule.h"

#include <glib.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// A newer list may add some suffixes; one with many times the compiled-in list's is no real list
// and is not read on. A line of a real list with its share of comments is about 26 bytes.
constexpr std::size_t kBoundMargin = 4;
constexpr std::size_t kMostBytesPerRule = 64;
constexpr std::size_t kRulesWhenUntold = 20000;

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

SuffixListBounds public_suffix_bounds() {
  // The compiled-in list tells its count of rules; should it not, a count well above any list's.
  const int builtin = psl_builtin() ? psl_suffix_count(psl_builtin()) : -1;
  const std::size_t rules =
      static_cast<std::size_t>(builtin > 0 ? builtin : kRulesWhenUntold) * kBoundMargin;
  return SuffixListBounds{rules * kMostBytesPerRule, rules};
}

namespace {

struct Candidate {
  std::string name;
  time_t modified = 0;
};

// The newest of the files libpsl would consider, when it is newer than the compiled-in list.
std::optional<Candidate> newest_list_file(const std::filesystem::path& file) {
  std::optional<Candidate> newest;
  const char* dist = psl_dist_filename();
  for (const std::string& name : {file.string(), std::string(dist ? dist : "")}) {
    struct stat info {};
    if (name.empty() || ::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_mtime <= psl_builtin_file_time()) continue;
    if (!newest || info.st_mtime > newest->modified) newest = Candidate{name, info.st_mtime};
  }
  return newest;
}

// The rules of a list as text: its lines that are neither blank nor a comment.
std::size_t rules_in(const std::string& text) {
  std::size_t rules = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::size_t first = at;
    while (first < end && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r')) {
      ++first;
    }
    if (first < end && text.compare(first, 2, "//") != 0) ++rules;
    at = end + 1;
  }
  return rules;
}

enum class ListRead : std::uint8_t { Read, TooLarge, Unreadable };

// Reads the file, never more than the bounds allow: what is read is what is measured, even when
// the file is replaced meanwhile.
ListRead read_bounded(const std::string& name, const SuffixListBounds& bounds, std::string& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(name.c_str(), "rb"), &std::fclose);
  if (!in) return ListRead::Unreadable;
  std::vector<char> chunk(64 * 1024);
  while (true) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get());
    out.append(chunk.data(), got);
    if (out.size() > bounds.bytes) return ListRead::TooLarge;
    if (got < chunk.size()) break;
  }
  if (std::ferror(in.get())) return ListRead::Unreadable;
  // A compiled list (DAFSA) tells no rules by its lines; its size bounds it.
  if (!out.starts_with(".DAFSA@PSL_") && rules_in(out) > bounds.rules) return ListRead::TooLarge;
  return ListRead::Read;
}

psl_ctx_t* parse_list(std::string& text) {
  if (text.empty()) return nullptr;
  std::FILE* in = ::fmemopen(text.data(), text.size(), "r");
  if (!in) return nullptr;
  psl_ctx_t* list = psl_load_fp(in);
  std::fclose(in);
  return list;
}

const psl_ctx_t* builtin_instead(const std::string& name, const char* why) {
  std::fprintf(stderr,
               "tovrelin: the newest public suffix list, %s, %s; sites are found by the list "
               "built into the browser\n",
               name.c_str(), why);
  return psl_builtin();
}

}  // namespace

const psl_ctx_t* newest_public_suffixes(const std::filesystem::path& file) {
  // The newest of the compiled-in list, the distribution's file (kept up to date by the
  // system's package, when installed) and `file`, by their dates, as libpsl picks its latest;
  // but read here within bounds before libpsl parses it, as a list of far more rules than any
  // real one would take minutes and gigabytes to load.
  const auto newest = newest_list_file(file);
  if (!newest) return psl_builtin();
  std::string text;
  switch (read_bounded(newest->name, public_suffix_bounds(), text)) {
    case ListRead::TooLarge:
      return builtin_instead(newest->name, "is far larger than any real one");
    case ListRead::Unreadable:
      return builtin_instead(newest->name, "cannot be read");
    case ListRead::Read:
      break;
  }
  psl_ctx_t* list = parse_list(text);
  if (list && public_suffixes_read_whole(list)) return list;
  if (list) psl_free(list);
  return builtin_instead(newest->name, "does not read whole");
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
