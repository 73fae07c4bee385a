#pragma once

// The three host rules behind an item's hosts and domains and behind matching logins to a
// site: the host of an address, the form in which hosts are compared, and the site (the
// registrable domain) an address belongs to.

#include <libpsl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tov::kofra {

// The host of an address as the URL parser serializes it ("https://" is put in front of an
// address without "://"); none for an empty or unparsable address or one without a host.
std::optional<std::string> host_of_url(std::string_view address);

// Trimmed, without trailing dots, lower-cased, without a leading "www."; none when empty.
std::optional<std::string> normalize_host(std::string_view host);

// The site of a normalized host: its registrable domain by the public suffix list, or the host
// itself when it has none (an IP address, a single label, a public suffix itself).
std::string site_of_host(std::string_view host);

// The site of the address's normalized host (`site_of_host`).
std::optional<std::string> registrable_domain(std::string_view address);

// Sites are found by the public suffix list compiled into libpsl until a newer one is loaded:
// new shared hosts are added to the list all the time, and the system's copy is updated while
// the library's stays as it was built.
//
// The newest of the compiled-in list, the system's copy and `file` (when given): reads the
// disk. None when no list can be had.
const psl_ctx_t* newest_public_suffixes(const std::filesystem::path& file);
// From now on sites are found by `list`, which must live for the rest of the run.
void use_public_suffixes(const psl_ctx_t* list);
// Once per run, off the main thread: the newest list is read and used from then on.
void load_newest_public_suffixes();

}  // namespace tov::kofra
