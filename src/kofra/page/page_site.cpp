/*
 * Decides which saved logins fit a web page by reducing both addresses to scheme, normalized host,
 * port and site, then comparing them. `page_logins` works out the page's site once, rates each
 * summary by its best address through `login_fit`, drops those without a fit and sorts the rest.
 * Nothing is kept between calls.
 */
#include "kofra/page/page_site.h"

#include <algorithm>
#include <utility>

#include "browser/model/web_address.h"
#include "kofra/index/host_rules.h"

namespace tov::kofra {

namespace {

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

// `host` is `parent` or lies below it.
bool lies_below(std::string_view host, std::string_view parent) {
  if (host == parent) return true;
  // The character before the suffix must be a dot: `login.example.com` lies below `example.com`
  // (index 17 - 11 - 1 = 5), but `myexample.com` does not. The size test comes first so that the
  // index cannot wrap.
  return host.size() > parent.size() && host.ends_with(parent) &&
         host[host.size() - parent.size() - 1] == '.';
}

std::optional<PageSite> site_of_address(std::string_view address) {
  auto url = browser::parse_url(address);
  if (!url || !is_web_scheme(url->scheme) || !url->host || url->host->empty()) {
    return std::nullopt;
  }
  auto host = normalize_host(*url->host);
  if (!host) return std::nullopt;
  PageSite out;
  out.scheme = url->scheme;
  out.port = url->port;
  // Must read the host before the next line moves it out.
  out.site = site_of_host(*host);
  out.host = std::move(*host);
  return out;
}

}  // namespace

std::optional<PageSite> page_site(std::string_view address) {
  return site_of_address(browser::trim_white_space(address));
}

LoginFit login_fit(std::string_view saved_address, const PageSite& page) {
  std::string text = browser::trim_white_space(saved_address);
  // The vault reads an address written without a scheme as `https`, and so does this rule.
  if (text.find("://") == std::string::npos) text = "https://" + text;
  const auto saved = site_of_address(text);
  // Schemes are not compared here, so a login saved for `http` can still fit an `https` page of
  // equal site and port.
  if (!saved || saved->site != page.site || saved->port != page.port) return LoginFit::None;
  // A login of a secure page is never handed to one whose traffic anyone on the way can read.
  if (saved->scheme == "https" && page.scheme != "https") return LoginFit::None;
  if (saved->host == page.host) return LoginFit::SameHost;
  if (lies_below(page.host, saved->host)) return LoginFit::ParentHost;
  return LoginFit::SameSite;
}

std::vector<ItemSummary> page_logins(std::vector<ItemSummary> summaries,
                                     std::string_view page_address) {
  const auto page = page_site(page_address);
  if (!page) return {};
  std::vector<std::pair<LoginFit, ItemSummary>> fits;
  for (auto& summary : summaries) {
    LoginFit best = LoginFit::None;
    // `std::max` works because `LoginFit` is declared worst first; a summary without addresses
    // stays at `None` and is left out.
    for (const auto& url : summary.urls) best = std::max(best, login_fit(url, *page));
    if (best != LoginFit::None) fits.emplace_back(best, std::move(summary));
  }
  std::stable_sort(fits.begin(), fits.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.title < b.second.title;
  });
  std::vector<ItemSummary> out;
  out.reserve(fits.size());
  for (auto& fit : fits) out.push_back(std::move(fit.second));
  return out;
}

}  // namespace tov::kofra
