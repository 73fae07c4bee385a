#pragma once

// PKCE (RFC 7636, S256) and the identity service's addresses.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tov::kestrany_id {

inline constexpr const char* kCallbackAddress = "tovrelin://auth/callback";

// 32 bytes of the system random source as unpadded base64url (43 characters); none when the
// source fails.
std::optional<std::string> random_token();

// Unpadded base64url of SHA-256 over the verifier's characters.
std::string code_challenge(std::string_view verifier);

// Unpadded base64url (RFC 4648 section 5) of the bytes.
std::string base64url(std::string_view bytes);

// The configured identity service's and hosted backend's origins (scheme, host and port); none
// when the setting is not an origin this build accepts (a release build takes https only).
std::optional<std::string> identity_origin();
std::optional<std::string> backend_origin();

// The login page with its six query pairs in order.
std::string login_address(std::string_view origin, std::string_view client_id,
                          std::string_view challenge, std::string_view state);

}  // namespace tov::kestrany_id
