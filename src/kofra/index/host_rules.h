#pragma once

// The three host rules behind an item's hosts and domains and behind matching logins to a
// site: the host of an address, the form in which hosts are compared, and the site (the
// registrable domain) an address belongs to.

#include <optional>
#include <string>
#include <string_view>

#include "base/site_rule.h"

namespace tov::kofra {

// The host of an address as the URL parser serializes it ("https://" is put in front of an
// address without "://"); none for an empty or unparsable address or one without a host.
std::optional<std::string> host_of_url(std::string_view address);

// Trimmed, without trailing dots, lower-cased, without a leading "www."; none when empty.
std::optional<std::string> normalize_host(std::string_view host);

// The site of the address's normalized host, by the browser's one site rule (`site_of_host`).
std::optional<std::string> registrable_domain(std::string_view address);

}  // namespace tov::kofra
