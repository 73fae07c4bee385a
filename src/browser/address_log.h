#pragma once

// Addresses as the diagnostic lines ("[LOAD]", "[NAV]", "[POPUP]") print them: never with the
// user name or password of the address, and the identity service's redirect page and the
// sign-in callback without their query and fragment, which carry the authorization code.

#include <string>
#include <string_view>

namespace tov::browser {

// The loggable form of an address; `identity_host` is the identity service's host.
std::string loggable_address(std::string_view address, std::string_view identity_host);
// The same against the configured identity service.
std::string loggable_address(std::string_view address);

// Writes one line to standard error at once.
void print_diagnostic(const std::string& line);

}  // namespace tov::browser
