#include "browser/page_tools/fullscreen_notice.h"

#include <glib.h>

#include "browser/model/web_address.h"

namespace tov::browser {

std::string fullscreen_notice_site(std::string_view address) {
  auto url = parse_url(address);
  if (!url || !url->host || url->host->empty()) return {};
  std::string host = *url->host;
  // An IPv6 address is written in brackets, as in the address itself.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  if (g_ascii_strncasecmp(host.c_str(), "www.", 4) == 0) host.erase(0, 4);
  if (url->port > 0) host += ":" + std::to_string(url->port);
  return host;
}

}  // namespace tov::browser
