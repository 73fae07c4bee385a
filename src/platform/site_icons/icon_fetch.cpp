#include "platform/site_icons/icon_fetch.h"

#include <chrono>
#include <string_view>
#include <variant>

#include "base/http_client.h"
#include "browser/model/web_address.h"
#include "browser/navigation/navigation_policy.h"
#include "platform/site_icons/icon_decoder/icon_image.h"

namespace tov::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kIconFetchLimit{10};
constexpr int kMostHops = 5;  // the icon's address and the redirects after it

bool allowed_address(std::string_view numeric) {
  return !browser::is_this_machine(numeric) || browser::is_test_page_host(numeric);
}

// GLib names a proxy by the kind it speaks; curl by the same, with the name resolved by the proxy
// for SOCKS 5 as GLib does.
std::optional<std::string> curl_proxy(const std::string& proxy) {
  if (proxy == "direct://") return std::string();
  const auto colon = proxy.find("://");
  if (colon == std::string::npos) return std::nullopt;
  const std::string scheme = proxy.substr(0, colon);
  const std::string rest = proxy.substr(colon);
  if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a") {
    return proxy;
  }
  if (scheme == "socks" || scheme == "socks5") return "socks5h" + rest;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> icon_proxy_for(GProxyResolver* resolver, const std::string& address) {
  if (!resolver) return std::string();
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, address.c_str(), nullptr, &error);
  if (!proxies) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> chosen;
  for (gchar** p = proxies; *p && !chosen; ++p) chosen = curl_proxy(*p);
  g_strfreev(proxies);
  return chosen;
}

bool named_host_allowed(const std::string& host) {
  if (browser::is_test_page_host(host)) return true;
  if (browser::is_this_machine(host)) return false;
  std::string name = host;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  if (g_hostname_is_ip_address(name.c_str())) return true;  // judged above, as written
  // A name the proxy resolves: refused when it leads to this machine here. A name that does not
  // resolve here is the proxy's to resolve, on its own machine.
  GResolver* resolver = g_resolver_get_default();
  GList* addresses = g_resolver_lookup_by_name(resolver, name.c_str(), nullptr, nullptr);
  g_object_unref(resolver);
  bool allowed = true;
  for (GList* a = addresses; a; a = a->next) {
    gchar* numeric = g_inet_address_to_string(G_INET_ADDRESS(a->data));
    allowed = allowed && allowed_address(numeric);
    g_free(numeric);
  }
  g_resolver_free_addresses(addresses);
  return allowed;
}

FetchedIcon fetch_icon_bytes(const std::string& address, const std::string& user_agent,
                             GProxyResolver* resolver) {
  FetchedIcon fetched;
  const auto deadline = Clock::now() + kIconFetchLimit;
  std::string url = address;
  for (int hop = 0; hop < kMostHops; ++hop) {
    const auto parsed = browser::parse_url(url);
    if (!parsed || !parsed->host || !browser::may_fetch_site_icon(url)) return fetched;
    const auto proxy = icon_proxy_for(resolver, url);
    if (!proxy) return fetched;
    http::Request request;
    request.url = url;
    request.headers = {"Accept: image/svg+xml,image/png,image/x-icon,image/*;q=0.8"};
    request.limit = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (request.limit.count() <= 0) return fetched;
    request.body_limit = kMaxIconBytes;
    request.proxy = *proxy;
    request.follow_redirects = false;
    if (!user_agent.empty()) request.user_agent = user_agent;
    if (proxy->empty()) {
      // Checked on each address the name resolves to, before connecting to it: a page's icon
      // never makes the browser speak to this machine, whatever name leads there.
      request.allow_peer = allowed_address;
    } else if (!named_host_allowed(*parsed->host)) {
      return fetched;
    }
    const auto outcome = http::send(request);
    if (const auto* error = std::get_if<http::Error>(&outcome)) {
      fetched.answered = error->failure == http::Failure::Body;
      return fetched;
    }
    const auto& response = std::get<http::Response>(outcome);
    fetched.answered = true;
    if (response.status >= 300 && response.status < 400 && !response.redirect_to.empty()) {
      url = response.redirect_to;
      fetched.answered = false;
      continue;
    }
    if (response.status >= 200 && response.status <= 299) fetched.bytes = response.body;
    return fetched;
  }
  return fetched;
}

}  // namespace tov::platform
