#pragma once

// What the user types (or a link, popup or restored session hands over) becomes a tab target:
// an internal page, a not-found page, a web address or a search.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "browser/model/browser_state.h"

namespace tov::browser {

struct ResolvedWeb {
  std::string url;  // the parsed address's serialization
  bool operator==(const ResolvedWeb&) const = default;
};
struct ResolvedSearch {
  std::string text;  // the trimmed input
  bool operator==(const ResolvedSearch&) const = default;
};
struct ResolvedEmpty {
  bool operator==(const ResolvedEmpty&) const = default;
};
using ResolvedAddress =
    std::variant<ResolvedWeb, ResolvedSearch, InternalTarget, NotFoundTarget, ResolvedEmpty>;

// The part after "tovrelin://", "tovrelin:" or "tovrelin//" (product word in any case), or none.
std::optional<std::string_view> strip_internal_scheme(std::string_view text);

ResolvedAddress resolve_address(std::string_view text);

// Percent-encodes a search query byte by byte (unreserved characters stay).
std::string encode_search_query(std::string_view query);
// The engine's search address for the query; `engine_prefix` is the engine's https address up
// to and including "q=" (see search_engines.h).
std::optional<std::string> search_url(std::string_view query, std::string_view engine_prefix);

std::optional<TabTarget> address_to_target(const ResolvedAddress& address,
                                           std::string_view engine_prefix);
// The address shown for a target ("tovrelin//<route>" for internal pages).
std::string target_to_url(const TabTarget& target);
// The fixed title of a target; none for web targets.
std::optional<std::string> target_title(const TabTarget& target);

}  // namespace tov::browser
