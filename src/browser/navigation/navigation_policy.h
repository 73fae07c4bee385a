#pragma once

// The navigation handler of the tab web views: what a page may load, and the native end of the
// page bridge's shortcut road. Before a content view loads any address the engine asks
// `on_navigation`; ordinary web pages load, the browser's own scheme and the local machine's
// hosts never do, the desktop takes the mail, telephone, calendar and magnet schemes, and the
// pseudo-addresses of the "tovrelin-shortcut" scheme carry the page's keyboard shortcuts and
// right-clicks to the browser. The handler only compares text, starts tasks and writes at most
// one "[NAV]" line; it never waits.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "browser/model/browser_state.h"
#include "browser/model/web_address.h"
#include "core/app.h"

namespace tov::browser {

inline constexpr std::string_view kShortcutScheme = "tovrelin-shortcut";

// The process's shortcut token: 32 lowercase hexadecimal digits from the system's random
// source, made on first use and the same for the life of the process. Only the page bridge
// script of each content view learns it; it is never stored, logged or sent elsewhere.
const std::string& shortcut_token();

// Whether the word is one of the browser actions a page may ask for.
bool is_shortcut_intent(std::string_view word);

// A shortcut pressed in a page of the window: the window's interface runs the action. The keys
// that open a field of the chrome give the interface the keyboard at once, so the next keys
// typed reach the field and not the page.
void emit_page_shortcut(App& app, std::string_view window_label, std::string_view intent);

// The page context menu's request of a "context" pseudo-address: the query's last valid
// "link" (at most 2048 bytes) and "text" (not blank; its first 240 characters).
PageMenuRequest parse_page_menu_query(std::string_view window_label, std::string_view view_label,
                                      std::string_view query);

// Whether the user started the navigation (a click, a key) or the page did on its own.
enum class Gesture { None, User };

// Whether a web address's host is this machine, decided on the address rather than its
// spelling: every name ending in "localhost", all of 127.0.0.0/8, ::1, 0.0.0.0 and ::, and
// their IPv4-mapped forms (with or without the brackets of an IPv6 literal).
bool is_this_machine(std::string_view host);

// A host the suites serve their pages on, named by the test build's switch (never in a release
// build), as written.
bool is_test_page_host(std::string_view host);

// Whether the browser itself may ask for a page's icon at this address: a web address of another
// machine (this machine's only where the test build's switch names the host, as for pages).
bool may_fetch_site_icon(std::string_view address);

// Whether the address is one the desktop's default applications take (mail, telephone, text
// messages, calls, calendars, magnet links).
bool is_external_scheme(std::string_view scheme);

// What the handler does with one address.
struct AllowLoad {};
struct RefuseLoad {};
struct HandToSignIn {
  ParsedUrl callback;
};
struct OpenExternally {
  std::string address;
};
struct EmitShortcut {
  std::string intent;
};
struct ShowPageMenu {
  std::string query;
};
enum class NavLine { None, Written };
struct NavigationVerdict {
  std::variant<AllowLoad, RefuseLoad, HandToSignIn, OpenExternally, EmitShortcut, ShowPageMenu>
      action;
  NavLine line = NavLine::None;  // a "[NAV]" line with the verdict word and the address
  bool allowed() const { return std::holds_alternative<AllowLoad>(action); }
};

// The decision table, pure: `identity_origin` is the identity service's origin. An external
// address goes to the desktop only when the user started the navigation; a page's own
// (scripts, frames loading) is refused with a "[NAV]" line, so no page can launch programs.
NavigationVerdict navigation_verdict(const ParsedUrl& url, std::string_view token,
                                     std::string_view identity_origin, Gesture gesture);
// The decision for an address the engine offers as text (unreadable addresses are refused).
NavigationVerdict navigation_verdict(std::string_view address, std::string_view token,
                                     std::string_view identity_origin, Gesture gesture);

// The handler: decides, writes the line, starts the action's task; true lets the load go on.
// Main thread.
bool on_navigation(App& app, std::string_view window_label, std::string_view view_label,
                   std::string_view address, Gesture gesture);

// Hands an external address to the desktop's default application without waiting for it; a
// failure is one line on standard error.
void open_externally(App& app, std::string_view window_label, std::string address);
// The line of a refused navigation in the window: "[NAV] refuse " and the address in its
// loggable form.
void print_refusal(App& app, std::string_view window_label, std::string_view address);

}  // namespace tov::browser
