#pragma once

// A site icon's bytes, fetched the way the pages of the browser are: through the proxy the
// desktop's settings name for the address (GLib's proxy resolver, as the engine reads them),
// with the page's user agent, bounded in time and bytes, redirects followed one at a time. A
// page's icon never makes the browser speak to this machine: the rule is applied to the address
// the page named (and each redirect's), not to the proxy, and before any connection is made.
// Blocks its thread: call it from a worker, never on the main thread.

#include <gio/gio.h>

#include <optional>
#include <string>

namespace tov::platform {

struct FetchedIcon {
  std::optional<std::string> bytes;  // the body of a successful answer
  bool answered = false;             // a server answered: the outcome is worth keeping
};

// The proxy curl is to go through for `address`, as curl reads one: empty for none. None when
// the desktop names no proxy of a kind curl speaks, or the resolver fails: the icon is then not
// fetched at all, rather than fetched past the user's proxy.
std::optional<std::string> icon_proxy_for(GProxyResolver* resolver, const std::string& address);

// Whether the icon may be asked of `host` (as the address names it) when a proxy is in the way:
// not this machine by its name, nor by any address the name resolves to here.
bool named_host_allowed(const std::string& host);

FetchedIcon fetch_icon_bytes(const std::string& address, const std::string& user_agent,
                             GProxyResolver* resolver = g_proxy_resolver_get_default());

}  // namespace tov::platform
