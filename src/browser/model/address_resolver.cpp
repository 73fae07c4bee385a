/*
 * Decides what a piece of typed text means and turns it into a tab target. resolve_address sorts
 * the text into an internal page, a missing page, a web address, a search or nothing, and
 * address_to_target makes a target of that, using the search engine's prefix where needed.
 * target_to_url and target_title go the other way, from a target to the text shown for it.
 */
#include "browser/model/address_resolver.h"

#include <glib.h>

#include "browser/model/web_address.h"

namespace tov::browser {

namespace {

// Eight bytes long; the 8 and 9 in strip_internal_scheme depend on that length.
constexpr std::string_view kProductWord = "tovrelin";

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = g_ascii_tolower(c);
  return lower;
}

bool is_utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

}  // namespace

std::optional<std::string_view> strip_internal_scheme(std::string_view text) {
  if (text.size() < 9 || is_utf8_continuation(text[8])) return std::nullopt;
  if (ascii_lower(text.substr(0, 8)) != kProductWord) return std::nullopt;
  std::string_view rest = text.substr(8);
  if (rest.starts_with("//")) return rest.substr(2);
  if (rest.starts_with(":")) {
    rest.remove_prefix(1);
    if (rest.starts_with("//")) rest.remove_prefix(2);
    return rest;
  }
  return std::nullopt;
}

ResolvedAddress resolve_address(std::string_view input) {
  const std::string text = trim_white_space(input);
  if (text.empty()) return ResolvedEmpty{};

  if (auto rest = strip_internal_scheme(text)) {
    const std::string name = ascii_lower(rest->substr(0, rest->find_first_of("#/?")));
    if (auto route = route_from_word(name)) return InternalTarget{*route};
    return NotFoundTarget{name};
  }

  if (text.starts_with("http://") || text.starts_with("https://")) {
    if (auto url = parse_absolute_url(text)) return ResolvedWeb{std::move(*url)};
  }
  // Tested before the dot, so "what is node.js" is searched for and not tried as a host.
  if (text.find(' ') != std::string::npos) return ResolvedSearch{text};
  if (text.find('.') != std::string::npos) {
    if (auto url = parse_absolute_url("https://" + text)) return ResolvedWeb{std::move(*url)};
  }
  return ResolvedSearch{text};
}

std::string encode_search_query(std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(query.size() * 3);
  // Bytes are read as unsigned so that the shift yields an index from 0 to 15 for non-ASCII text
  // too: "é" (C3 A9) becomes "%C3%A9".
  for (unsigned char c : query) {
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0x0f]);
    }
  }
  return encoded;
}

std::optional<std::string> search_url(std::string_view query, std::string_view engine_prefix) {
  return parse_absolute_url(std::string(engine_prefix) + encode_search_query(query));
}

std::optional<TabTarget> address_to_target(const ResolvedAddress& address,
                                           std::string_view engine_prefix) {
  if (const auto* web = std::get_if<ResolvedWeb>(&address)) return WebTarget{web->url};
  if (const auto* search = std::get_if<ResolvedSearch>(&address)) {
    if (auto url = search_url(search->text, engine_prefix)) return WebTarget{std::move(*url)};
    return std::nullopt;
  }
  if (const auto* internal = std::get_if<InternalTarget>(&address)) return *internal;
  if (const auto* notfound = std::get_if<NotFoundTarget>(&address)) return *notfound;
  // Reached for empty input, which has no target.
  return std::nullopt;
}

std::string target_to_url(const TabTarget& target) {
  if (const auto* web = std::get_if<WebTarget>(&target)) return web->url;
  if (const auto* failed = std::get_if<FailedTarget>(&target)) return failed->url;
  if (const auto* internal = std::get_if<InternalTarget>(&target)) {
    // strip_internal_scheme accepts this form, so the shown address can be entered again.
    return "tovrelin//" + std::string(route_word(internal->route));
  }
  // std::get throws for any other alternative, so a new kind of target needs its own branch above.
  return "tovrelin//" + std::get<NotFoundTarget>(target).route;
}

std::optional<std::string> target_title(const TabTarget& target) {
  if (const auto* internal = std::get_if<InternalTarget>(&target)) {
    switch (internal->route) {
      case InternalRoute::NewTab:
        return "New Tab";
      case InternalRoute::History:
        return "History";
      case InternalRoute::Bookmarks:
        return "Bookmarks";
      case InternalRoute::Downloads:
        return "Downloads";
      case InternalRoute::Settings:
        return "Settings";
      case InternalRoute::Account:
        return "Kestrany ID";
      case InternalRoute::ViewSource:
        return "Page Source";
      case InternalRoute::WhatsNew:
        return "What's New";
    }
  }
  if (std::holds_alternative<NotFoundTarget>(target)) return "Page not found";
  if (std::holds_alternative<FailedTarget>(target)) return "Could not load";
  return std::nullopt;
}

}  // namespace tov::browser
