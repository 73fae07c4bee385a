#pragma once

// The site a host belongs to: its registrable domain by the public suffix list, so the pages of
// a shared host (one user's `*.github.io` page and another's) are sites of their own. One rule
// for the whole browser: what fills logins and what shares out icon fetches agree on a site.
//
// Sites are found by the list compiled into libpsl until a newer one is loaded: new shared hosts
// are added to the list all the time, and the system's copy is updated while the library's stays
// as it was built. A newer list is taken only when it reads whole: one that knows less of the
// well-known shared hosts than the library's own (cut short, or no list at all) would make their
// users' pages one site.

#include <libpsl.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tov {

// The site of a lower-case host: its registrable domain, or the host itself when it has none
// (an IP address, a single label, a public suffix itself).
std::string site_of_host(std::string_view host);

// The site of an address's host (lower-cased); the address itself when it has no host.
std::string site_of_address(std::string_view address);

// Whether `list` holds every well-known shared host the compiled-in list holds, and about as many
// suffixes as it where both can tell.
bool public_suffixes_read_whole(const psl_ctx_t* list);

// The most a list file may hold to be read at all: a margin over the compiled-in list.
struct SuffixListBounds {
  std::size_t bytes = 0;
  std::size_t rules = 0;
};
SuffixListBounds public_suffix_bounds();

// The newest of the compiled-in list, the system's copy and `file` (when given) that reads
// whole and is within the bounds; the compiled-in one, said once in the log, when the newest
// does not read whole or holds more. Reads the disk.
const psl_ctx_t* newest_public_suffixes(const std::filesystem::path& file);
// From now on sites are found by `list`, which must live for the rest of the run.
void use_public_suffixes(const psl_ctx_t* list);
// Once per run, off the main thread: the newest list is read and used from then on.
void load_newest_public_suffixes();

}  // namespace tov
