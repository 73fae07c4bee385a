/*
 * Makes the form of an address that diagnostic lines may print. loggable_address answers the plain
 * serialization when there is nothing to leave out, and otherwise a new address made of scheme,
 * host, port and path alone. loggable_address_in asks the window manager first and gives a fixed
 * placeholder for a private window.
 */
#include "browser/navigation/address_log.h"

#include <glib.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "base/build_config.h"
#include "browser/model/browser_state.h"
#include "browser/model/web_address.h"

namespace tov::browser {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

constexpr GUriFlags kFlags = static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED |
                                                    G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);

// The sign-in callback and every page of the identity service, recognised by place alone: a
// malformed callback may carry a code just the same, and the service's pages carry the
// sign-in's state, challenge or code in their queries.
bool carries_signin_secrets(const ParsedUrl& url, std::string_view identity_host) {
  // A prefix test, so longer paths such as "/callback/x" count as well.
  if (url.scheme == "tovrelin" && url.host == "auth" && url.path.starts_with("/callback")) {
    return true;
  }
  return (url.scheme == "https" || url.scheme == "http") && url.host && !identity_host.empty() &&
         *url.host == identity_host;
}

std::optional<std::string> identity_host_of_config() {
  auto identity = parse_url(config::identity_base_url());
  if (!identity || !identity->host) return std::nullopt;
  return identity->host;
}

}  // namespace

std::string loggable_address(std::string_view address, std::string_view identity_host) {
  auto url = parse_url(address);
  // Text that does not parse has no parts to leave out, so none of it is echoed.
  if (!url) return "(an address that cannot be read)";
  const bool secret = carries_signin_secrets(*url, identity_host);
  if (url->user.empty() && !url->password && !url->query && !url->fragment && !secret) {
    return url->serialized;
  }

  // Rebuilt from the parsed parts, without the user information, query and fragment.
  UriPtr uri(g_uri_build(kFlags, url->scheme.c_str(), nullptr,
                         url->host ? url->host->c_str() : nullptr, url->port, url->path.c_str(),
                         nullptr, nullptr));
  // The caller owns this string; g_free accepts null, so both outcomes end the same way.
  char* text = g_uri_to_string(uri.get());
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

std::string loggable_address(std::string_view address) {
  // Read on the first call and kept from then on. Without a configured host the empty view makes
  // carries_signin_secrets skip its host comparison.
  static const std::optional<std::string> host = identity_host_of_config();
  return loggable_address(address, host ? std::string_view(*host) : std::string_view());
}

std::string loggable_address_in(BrowserState& state, std::string_view window_label,
                                std::string_view address) {
  const bool is_private = state.window_manager.with([&](WindowManager& manager) {
    const WindowEntry* entry = manager.find_entry(window_label);
    return entry && (entry->kind == WindowKind::Incognito || manager.entry_is_private(*entry));
  });
  if (is_private) return std::string(kPrivateAddress);
  return loggable_address(address);
}

void print_diagnostic(const std::string& line) {
  // The newline is joined on first so that the whole line goes out in one call and lines of tasks
  // running side by side do not mix.
  std::string text = line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace tov::browser
