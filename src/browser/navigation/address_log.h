#pragma once

// Addresses as the diagnostic lines ("[LOAD]", "[NAV]", "[POPUP]") print them: never with the
// user name or password of the address, nor with its query and fragment (a form sent with GET
// puts what was typed there, a password included, and the identity service's pages carry the
// sign-in's state, challenge or code); and no address at all of a private window's pages, since
// standard error ends up in the desktop's journal.

#include <string>
#include <string_view>

namespace tov::browser {

// The loggable form of an address; `identity_host` is the identity service's host.
std::string loggable_address(std::string_view address, std::string_view identity_host);
// The same against the configured identity service.
std::string loggable_address(std::string_view address);

struct BrowserState;
inline constexpr std::string_view kPrivateAddress = "(an address of a private window)";
// The loggable form of an address of a page in the window: the placeholder above for a private
// window (one of an incognito kind or in a private session, its popups included).
std::string loggable_address_in(BrowserState& state, std::string_view window_label,
                                std::string_view address);

// Writes one line to standard error at once.
void print_diagnostic(const std::string& line);

}  // namespace tov::browser
