/*
 * Decides what becomes of an address a content page wants to go to, and carries the decision out.
 * navigation_verdict turns the address into one action: load, refuse, shortcut, page menu, outside
 * program or sign-in. on_navigation prints a line when the verdict asks for one, starts the action
 * and answers whether the page may load. A page's keys and right-clicks come the same way, as
 * addresses of the shortcut scheme with the process's token as host. That token, the identity
 * origin and the test hosts are worked out once and then kept.
 */
#include "browser/navigation/navigation_policy.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/build_config.h"
#include "base/random_hex.h"
#include "browser/common/desktop_host.h"
#include "browser/keys/shortcut_keys.h"
#include "browser/menus/context_menus.h"
#include "browser/navigation/address_log.h"
#include "browser/navigation/signin_address.h"
#include "browser/navigation/signin_handoff.h"
#include "browser/tabs/tab_view_host.h"

namespace tov::browser {

namespace {

// Counted in bytes. A longer link is dropped whole, since a shortened one would lead somewhere
// else.
constexpr std::size_t kMaxMenuLink = 2048;
// Counted in Unicode characters, and longer text is cut where a longer link would be dropped.
constexpr std::size_t kMaxMenuText = 240;

// What a page's keys (and its right-click) may ask of the browser.
constexpr std::array<std::string_view, 37> kIntents = {"stop",
                                                       "back",
                                                       "find",
                                                       "print",
                                                       "reload",
                                                       "new-tab",
                                                       "forward",
                                                       "zoom-in",
                                                       "context",
                                                       "next-tab",
                                                       "prev-tab",
                                                       "zoom-out",
                                                       "devtools",
                                                       "close-tab",
                                                       "save-page",
                                                       "new-window",
                                                       "reopen-tab",
                                                       "zoom-reset",
                                                       "tab-search",
                                                       "view-source",
                                                       "focus-address",
                                                       "toggle-fullscreen",
                                                       "new-private-window",
                                                       "toggle-bookmarks-bar",
                                                       "bookmark-page",
                                                       "show-history",
                                                       "show-downloads",
                                                       "show-settings",
                                                       "jump-tab-1",
                                                       "jump-tab-2",
                                                       "jump-tab-3",
                                                       "jump-tab-4",
                                                       "jump-tab-5",
                                                       "jump-tab-6",
                                                       "jump-tab-7",
                                                       "jump-tab-8",
                                                       "jump-tab-9"};

constexpr std::array<std::string_view, 6> kExternalSchemes = {"mailto", "tel",    "sms",
                                                              "callto", "webcal", "magnet"};

}  // namespace

// A host the suites serve their pages on, named by the test build's switch (never in a
// release build): matched as written, so no other spelling of that address gets through.
bool is_test_page_host(std::string_view host) {
  // Built on the first call and not read again, so a later change of the setting has no effect on
  // a running process.
  static const std::vector<std::string> hosts = [] {
    std::vector<std::string> list;
    const std::string text = config::loopback_page_hosts();
    std::size_t at = 0;
    // "a, b" gives the pieces "a" and " b", stored as "a" and "b"; a comma at the end adds
    // nothing, because empty items are skipped. After the last piece, at is one past the size,
    // which ends the loop.
    while (at <= text.size()) {
      std::size_t end = text.find(',', at);
      if (end == std::string::npos) end = text.size();
      std::string item = trim_white_space(std::string_view(text).substr(at, end - at));
      if (!item.empty()) list.push_back(std::move(item));
      at = end + 1;
    }
    return list;
  }();
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

namespace {

bool is_this_machine_v4(const unsigned char* bytes) {
  // 127.0.0.0/8 is loopback as a whole; 0.0.0.0 reaches the machine's own listeners too.
  return bytes[0] == 127 || (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0);
}

}  // namespace

bool is_this_machine(std::string_view host) {
  // A name written with the root's trailing dot is the same name.
  while (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
  // The copy is lower-cased for the name comparison and also gives inet_pton the terminated string
  // it needs, which a view does not promise.
  std::string name(host);
  for (char& c : name) c = g_ascii_tolower(c);
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  // inet_pton takes an IPv6 address only without brackets. Both "[::1]" and the bare "::1" that
  // parse_url keeps are understood this way.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
    // inet_pton stores the address in network byte order, so byte 0 is the first number whatever
    // the machine's own order.
    return is_this_machine_v4(reinterpret_cast<const unsigned char*>(&v4.s_addr));
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return is_this_machine_v4(v6.s6_addr + 12);
  }
  return false;
}

namespace {

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  for (auto w : words) {
    if (w == word) return true;
  }
  return false;
}

std::string make_shortcut_token() {
  return random_hex(16);
}

std::string configured_identity_origin() {
  return identity_origin().value_or("");
}

NavigationVerdict shortcut_verdict(const ParsedUrl& url, std::string_view token) {
  // Without the process's token as its host the address is refused before its path is looked at.
  if (!url.host || url.host->empty() || *url.host != token) return {RefuseLoad{}};
  std::string_view intent = url.path;
  while (intent.starts_with('/')) intent.remove_prefix(1);
  // What is left of the path after its leading slashes must be exactly one word of the list:
  // "/zoom-in" passes, "/zoom-in/" does not.
  if (!is_shortcut_intent(intent)) return {RefuseLoad{}};
  // Only the right-click uses the query, which holds its link and selected text; for the other
  // intents it is dropped.
  if (intent == "context") return {ShowPageMenu{url.query.value_or("")}};
  return {EmitShortcut{std::string(intent)}};
}

// The first `limit` Unicode characters of valid UTF-8 text.
std::string first_characters(const std::string& text, std::size_t limit) {
  // Steps from one lead byte to the next without checking, so the text has to be valid UTF-8. The
  // cut falls between characters, and the string's terminator ends the walk when the text is
  // shorter than the limit.
  const char* start = text.c_str();
  const char* at = start;
  for (std::size_t n = 0; n < limit && *at; ++n) at = g_utf8_next_char(at);
  return std::string(start, static_cast<std::size_t>(at - start));
}

// The keys that open a field of the window's chrome. The interface takes the keyboard for them
// here, as the key arrives, so the next keys typed never reach the page.
bool opens_chrome_field(std::string_view intent) {
  return field_opened_by(intent) == FieldOpening::ThisWindow;
}

}  // namespace

const std::string& shortcut_token() {
  // One token serves the whole process. A static local is set up once even when several threads
  // arrive together, and the reference answered stays valid.
  static const std::string token = make_shortcut_token();
  return token;
}

bool is_shortcut_intent(std::string_view word) {
  return one_of(kIntents, word);
}

bool is_external_scheme(std::string_view scheme) {
  return one_of(kExternalSchemes, scheme);
}

PageMenuRequest parse_page_menu_query(std::string_view window_label, std::string_view view_label,
                                      std::string_view query) {
  PageMenuRequest request;
  request.window_label = std::string(window_label);
  request.tab_id = std::string(view_label);
  std::size_t at = 0;
  // The bound includes the size itself, so an empty piece may come up at the end and is skipped
  // below; at then passes the size and the loop stops.
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(at, end - at);
    at = end + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    // The piece is split before it is decoded, so an escaped "&" or "=" stays part of its value. A
    // piece without "=" is a key with an empty value.
    const std::string key = form_decode(piece.substr(0, eq));
    const std::string value =
        form_decode(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
    // When a key comes twice, the later value that passes its check wins. Unknown keys are
    // ignored.
    if (key == "link") {
      if (value.size() <= kMaxMenuLink) request.link = value;
    } else if (key == "text") {
      // White space alone counts as no selection, but a real selection is stored with the spaces
      // around it.
      if (!trim_white_space(value).empty())
        request.selection = first_characters(value, kMaxMenuText);
    }
  }
  return request;
}

NavigationVerdict navigation_verdict(const ParsedUrl& url, std::string_view token,
                                     std::string_view identity_origin, Gesture gesture) {
  // Asked before the rules on schemes, so that a redirect recognised here goes to the sign-in and
  // is not loaded as an ordinary web page.
  if (auto callback = signin_callback_from_redirect(url, identity_origin)) {
    return {HandToSignIn{std::move(*callback)}};
  }
  const std::string& scheme = url.scheme;
  if (scheme.empty()) return {RefuseLoad{}, NavLine::Written};
  if (scheme == kShortcutScheme) return shortcut_verdict(url, token);
  if (scheme == "tovrelin") {
    // Internal pages are drawn by the interface, never loaded into a content view.
    if (is_signin_callback(url)) return {HandToSignIn{url}};
    return {RefuseLoad{}};
  }
  if (is_external_scheme(scheme)) {
    // A page cannot start another program by itself: without the user's gesture the address is
    // refused.
    if (gesture != Gesture::User) return {RefuseLoad{}, NavLine::Written};
    return {OpenExternally{url.serialized}};
  }
  if (scheme == "http" || scheme == "https") {
    // Web pages may not lead to servers on the user's own machine. The exception compares the
    // spelling: with "localhost" on the test list, "localhost." is still refused, as it means this
    // machine but is not on the list.
    if (url.host && is_this_machine(*url.host) && !is_test_page_host(*url.host)) {
      return {RefuseLoad{}, NavLine::Written};
    }
    return {AllowLoad{}, NavLine::Written};
  }
  if (scheme == "about") return {AllowLoad{}, NavLine::Written};
  // Whatever matched no rule ends here, file addresses among them, so a new scheme has to be
  // allowed by a rule of its own above.
  return {RefuseLoad{}, NavLine::Written};
}

NavigationVerdict navigation_verdict(std::string_view address, std::string_view token,
                                     std::string_view identity_origin, Gesture gesture) {
  // An address that cannot be parsed is refused and still gets its line.
  auto url = parse_url(address);
  if (!url) return {RefuseLoad{}, NavLine::Written};
  return navigation_verdict(*url, token, identity_origin, gesture);
}

void open_externally(App& app, std::string_view window_label, std::string address) {
  // The desktop answers when it has started a program, or when the user closed a chooser it
  // showed: nothing waits for that, its failure is only written down.
  const std::string uri = address;
  // uri is a copy of its own because address is moved into the callback within this same call.
  app.state<DesktopHost>().open_uri(
      uri, [&app, window = std::string(window_label), address = std::move(address)](Status opened) {
        if (opened) return;
        // The answer may come after this function has returned, so window and address are held by
        // value. The app is held by reference and has to outlive both the callback and the task.
        app.spawn_task([&app, window, address, why = opened.message()] {
          print_diagnostic("tovrelin: could not open `" +
                           loggable_address_in(app.state<BrowserState>(), window, address) +
                           "`: " + why);
        });
      });
}

void print_refusal(App& app, std::string_view window_label, std::string_view address) {
  print_diagnostic("[NAV] refuse " +
                   loggable_address_in(app.state<BrowserState>(), window_label, address));
}

void emit_page_shortcut(App& app, std::string_view window_label, std::string_view intent) {
  if (opens_chrome_field(intent)) {
    // The keyboard moves before the shortcut is sent. Without a TabViewHost this step is left out
    // and the shortcut still goes to the interface.
    if (auto host = app.try_state<TabViewHost>()) host->focus_interface(window_label);
  }
  // Sent as it comes, not from a task: tasks run side by side, and two shortcuts pressed back to
  // back would reach the interface in either order. An interface still starting hears it once
  // it listens: the keys typed after it are held for its field meanwhile.
  app.emit_to_when_heard(window_label, "shortcut", Json(std::string(intent)));
}

bool on_navigation(App& app, std::string_view window_label, std::string_view view_label,
                   std::string_view address, Gesture gesture) {
  static const std::string identity = configured_identity_origin();
  NavigationVerdict verdict = navigation_verdict(address, shortcut_token(), identity, gesture);
  // Printed before the action starts, so this line stands ahead of anything the action prints.
  if (verdict.line == NavLine::Written) {
    print_diagnostic(std::string("[NAV] ") + (verdict.allowed() ? "allow " : "refuse ") +
                     loggable_address_in(app.state<BrowserState>(), window_label, address));
  }

  // AllowLoad and RefuseLoad match none of these branches: for them the answer returned at the end
  // is all there is to do.
  if (auto* shortcut = std::get_if<EmitShortcut>(&verdict.action)) {
    emit_page_shortcut(app, window_label, shortcut->intent);
  } else if (auto* menu = std::get_if<ShowPageMenu>(&verdict.action)) {
    // The query is parsed now and the task owns the request, because the labels passed in are
    // views that need not last beyond this call.
    app.spawn_task([&app, request = parse_page_menu_query(window_label, view_label, menu->query)] {
      show_page_menu(app, request);
    });
  } else if (auto* external = std::get_if<OpenExternally>(&verdict.action)) {
    open_externally(app, window_label, external->address);
  } else if (auto* signin = std::get_if<HandToSignIn>(&verdict.action)) {
    hand_to_signin(app, signin->callback.serialized, gesture);
  }
  return verdict.allowed();
}

bool may_fetch_site_icon(std::string_view address) {
  const auto url = parse_url(address);
  // Follows the rule navigation_verdict has for web pages, but prints nothing and starts nothing.
  // An address that does not parse, has another scheme or lacks a host gets no icon.
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host ||
      url->host->empty()) {
    return false;
  }
  return !is_this_machine(*url->host) || is_test_page_host(*url->host);
}

}  // namespace tov::browser
