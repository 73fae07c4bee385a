/*
 * Turns a web address into the origin that decisions are recorded under, and an origin into the
 * text used as the map key. Only http and https addresses with a host give an origin. Hosts are
 * brought to one spelling first, so that differently written addresses of a site share their
 * decisions.
 */
#include "permissions/site_origin.h"

#include <gio/gio.h>

#include "browser/model/web_address.h"

namespace tov::permissions {

namespace {

// The parser keeps an IPv6 literal as written; its canonical text is compressed, lower case.
std::string ipv6_host(const std::string& literal) {
  std::string host = literal;
  // A literal GLib cannot parse stays as written apart from its case; `2001:DB8:0:0:0:0:0:1`
  // becomes `[2001:db8::1]`.
  if (GInetAddress* address = g_inet_address_new_from_string(literal.c_str())) {
    char* text = g_inet_address_to_string(address);
    host = text;
    g_free(text);
    g_object_unref(address);
  }
  for (char& c : host) c = g_ascii_tolower(c);
  return "[" + host + "]";
}

}  // namespace

std::optional<SiteOrigin> parse_origin(std::string_view address) {
  auto url = browser::parse_url(address);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  if (!url->host || url->host->empty()) return std::nullopt;
  SiteOrigin origin;
  origin.scheme = url->scheme;
  if (url->host->find(':') != std::string::npos) {
    origin.host = ipv6_host(*url->host);
  } else {
    origin.host = *url->host;
    for (char& c : origin.host) c = g_ascii_tolower(c);
  }
  // A negative port leaves the field empty, and origin_text() then adds no port.
  if (url->port >= 0) origin.port = static_cast<std::uint16_t>(url->port);
  return origin;
}

std::string origin_text(const SiteOrigin& origin) {
  std::string text = origin.scheme + "://" + origin.host;
  if (origin.port) text += ":" + std::to_string(*origin.port);
  return text;
}

}  // namespace tov::permissions
