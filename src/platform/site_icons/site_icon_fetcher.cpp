#include "platform/site_icons/site_icon_fetcher.h"

#include <libsoup/soup.h>

#include <deque>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/site_rule.h"
#include "browser/bridge/page_report_handling.h"
#include "browser/navigation/navigation_policy.h"
#include "platform/site_icons/icon_decode_child.h"
#include "platform/site_icons/icon_fetch.h"
#include "platform/site_icons/icon_decoder/icon_image.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

// Outcomes kept per process, newest first: a page that keeps naming its icon, or reloads
// itself, costs one fetch.
constexpr std::size_t kRecentIcons = 64;
// Fetches running at once, whatever the number of tabs: a restored session of many tabs asks for
// their icons a few at a time.
constexpr std::size_t kIconFetchesAtOnce = 4;
// Of those, the most for the pages of one site: a site whose icons are slow to come, or costly to
// decode, never keeps other sites' icons waiting.
constexpr std::size_t kIconFetchesPerSite = 2;

struct ViewIcons {
  bool is_private = false;
  std::string user_agent;             // the view's, as its own requests carry it
  std::string wanted;                 // the address the view's page named last
  std::string site;                   // the site of the page that named it
  bool busy = false;                  // one fetch at a time per view, waiting or running
  std::string next;                   // the address of that fetch
  std::optional<std::string> queued;  // the newest address named while busy
};

// Main thread only.
struct SiteIcons {
  std::unordered_map<std::string, ViewIcons> views;  // by view label
  // (key, small icon or none for one refused), newest first.
  std::list<std::pair<std::string, std::optional<std::string>>> recent;
  std::deque<std::string> waiting;  // views whose fetch waits for its turn, in order
  std::size_t running = 0;
  std::unordered_map<std::string, std::size_t> running_by_site;
};

SiteIcons& site_icons() {
  static SiteIcons icons;
  return icons;
}

// Private windows keep their own outcomes: nothing a private page named shows elsewhere.
std::string icon_key(const ViewIcons& view, const std::string& address) {
  return (view.is_private ? "private " : "") + address;
}

const std::optional<std::string>* recent_icon(const std::string& key) {
  auto& recent = site_icons().recent;
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if (it->first != key) continue;
    recent.splice(recent.begin(), recent, it);
    return &recent.front().second;
  }
  return nullptr;
}

void keep_icon(std::string key, std::optional<std::string> icon) {
  auto& recent = site_icons().recent;
  recent.remove_if([&](const auto& entry) { return entry.first == key; });
  recent.emplace_front(std::move(key), std::move(icon));
  if (recent.size() > kRecentIcons) recent.pop_back();
}

// Worker: the icon's bytes, bounded, made small in a bounded child; none for anything else.
struct Fetched {
  std::optional<std::string> icon;
  bool answered = false;  // the server answered and the icon was judged: worth keeping
};

// The small icon made of the bytes, or none; and whether that is the bytes' own outcome. A
// decode killed at its wall-clock deadline had no turn on a busy machine: the next time a page
// names the icon, it is tried again.
void make_small(std::string_view bytes, Fetched& fetched) {
  auto made = small_icon_png_bounded(bytes);
  if (const auto* png = std::get_if<std::string>(&made)) {
    fetched.icon = png_data_address(*png);
  } else if (std::get<IconRefusal>(made) == IconRefusal::Late) {
    fetched.answered = false;
  }
}

// An icon written into the page's own address (`data:image/...`): decoded here, never sent.
Fetched inline_icon(const std::string& address) {
  Fetched fetched;
  fetched.answered = true;
  GBytes* bytes = soup_uri_decode_data_uri(address.c_str(), nullptr);
  if (!bytes) return fetched;
  gsize length = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  make_small(std::string_view(data ? data : "", data ? length : 0), fetched);
  g_bytes_unref(bytes);
  return fetched;
}

bool is_inline_icon(std::string_view address) {
  return address.rfind("data:image/", 0) == 0;
}

Fetched fetch_icon(const std::string& address, const std::string& user_agent) {
  if (is_inline_icon(address)) return inline_icon(address);
  const FetchedIcon got = fetch_icon_bytes(address, user_agent);
  Fetched fetched;
  fetched.answered = got.answered;
  if (got.bytes) make_small(*got.bytes, fetched);
  return fetched;
}

void pump_icon_fetches(ShellApp& app);

void icon_fetched(ShellApp& app, const std::string& view_label, const std::string& address,
                  const std::string& key, const std::string& site, Fetched fetched) {
  --site_icons().running;
  if (auto slot = site_icons().running_by_site.find(site);
      slot != site_icons().running_by_site.end() && --slot->second == 0) {
    site_icons().running_by_site.erase(slot);
  }
  if (fetched.answered) keep_icon(key, fetched.icon);
  auto found = site_icons().views.find(view_label);
  if (found != site_icons().views.end()) {
    ViewIcons& view = found->second;
    view.busy = false;
    if (view.wanted == address) browser::set_tab_favicon(app, view_label, fetched.icon);
    if (view.queued) {
      const std::string next = std::exchange(view.queued, std::nullopt).value();
      if (next == view.wanted) {
        if (const auto* known = recent_icon(icon_key(view, next))) {
          browser::set_tab_favicon(app, view_label, *known);
        } else {
          view.busy = true;
          view.next = next;
          site_icons().waiting.push_back(view_label);
        }
      }
    }
  }
  pump_icon_fetches(app);
}

// Starts waiting fetches, in order, while fewer than the most at once run; a fetch whose site
// already has its most running waits on while later ones of other sites start.
void pump_icon_fetches(ShellApp& app) {
  auto& icons = site_icons();
  for (auto it = icons.waiting.begin();
       it != icons.waiting.end() && icons.running < kIconFetchesAtOnce;) {
    auto found = icons.views.find(*it);
    if (found == icons.views.end()) {  // the view has gone
      it = icons.waiting.erase(it);
      continue;
    }
    ViewIcons& view = found->second;
    const std::string site = view.site;
    if (icons.running_by_site[site] >= kIconFetchesPerSite) {
      ++it;
      continue;
    }
    const std::string view_label = *it;
    it = icons.waiting.erase(it);
    const std::string address = view.next;
    const std::string key = icon_key(view, address);
    ++icons.running;
    ++icons.running_by_site[site];
    app.spawn_blocking([&app, view_label, address, key, site, user_agent = view.user_agent] {
      Fetched fetched = fetch_icon(address, user_agent);
      app.post_main([&app, view_label, address, key, site, fetched = std::move(fetched)]() mutable {
        icon_fetched(app, view_label, address, key, site, std::move(fetched));
      });
    });
  }
  for (auto slot = icons.running_by_site.begin(); slot != icons.running_by_site.end();) {
    slot = slot->second == 0 ? icons.running_by_site.erase(slot) : std::next(slot);
  }
}

void forget_view_icons(gpointer label, GObject*) {
  auto* name = static_cast<std::string*>(label);
  site_icons().views.erase(*name);
  delete name;
}

}  // namespace

void want_site_icon(ShellApp& app, WebKitWebView* view, const std::string& view_label,
                    const std::string& address, const std::string& document) {
  auto found = site_icons().views.find(view_label);
  if (found == site_icons().views.end()) return;
  ViewIcons& icons = found->second;
  icons.wanted = address;
  icons.site = site_of_address(document);
  if (!is_inline_icon(address) && !browser::may_fetch_site_icon(address)) return;
  if (const auto* known = recent_icon(icon_key(icons, address))) {
    browser::set_tab_favicon(app, view_label, *known);
    return;
  }
  if (icons.busy) {
    icons.queued = address;
    return;
  }
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
  icons.user_agent = agent ? agent : "";
  icons.busy = true;
  icons.next = address;
  site_icons().waiting.push_back(view_label);
  pump_icon_fetches(app);
}

void forget_page_icon(const std::string& view_label) {
  auto found = site_icons().views.find(view_label);
  if (found == site_icons().views.end()) return;
  found->second.wanted.clear();
  found->second.queued.reset();
}

void track_site_icons(WebKitWebView* view, const std::string& view_label, bool is_private) {
  site_icons().views[view_label].is_private = is_private;
  g_object_weak_ref(G_OBJECT(view), forget_view_icons, new std::string(view_label));
}

}  // namespace tov::platform
