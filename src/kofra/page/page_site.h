#pragma once

// Which saved logins a web page may be offered and filled. Stricter than the vault's own host
// matching (which lists a site's logins in the browser's own surfaces): a page gets only logins
// of its own site, where the site is the registrable domain by the public suffix list, so pages
// of a shared host (one user's `*.github.io` page and another's) never get each other's logins;
// a login saved for `https` never goes into an `http` page; the port must be the page's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kofra/index/item_summary.h"

namespace tov::kofra {

// How a saved address fits a page, worst first.
enum class LoginFit : std::uint8_t {
  None,        // another site, a weaker scheme, another port, or not a web address
  SameSite,    // another host of the page's site
  ParentHost,  // a host the page's host lies below, within its site
  SameHost,    // the page's own host
};

// Where a web page stands: its scheme ("http" or "https"), normalized host, port (-1 for the
// scheme's default) and site.
struct PageSite {
  std::string scheme;
  std::string host;
  int port = -1;
  std::string site;
};

// None for an address that is not an `http` or `https` address with a host.
std::optional<PageSite> page_site(std::string_view address);

// How the address a login was saved under fits the page; an address without a scheme counts as
// `https`.
LoginFit login_fit(std::string_view saved_address, const PageSite& page);

// The logins that may fill the page, best first: by their best fitting address (own host first),
// then by title in byte order; the sort is stable.
std::vector<ItemSummary> page_logins(std::vector<ItemSummary> summaries,
                                     std::string_view page_address);

}  // namespace tov::kofra
