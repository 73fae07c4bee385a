#pragma once

// The token exchange: the authorization code and its verifier for a session at the identity
// service's token endpoint, stored in the keyring and reported to the interface.

#include <optional>
#include <string>

#include "base/http_client.h"
#include "base/result.h"
#include "core/app.h"
#include "kestrany_id/keyring.h"
#include "kestrany_id/signin_records.h"

namespace tov::kestrany_id {

// The compact token request, members in their fixed order.
std::string token_request_body(const std::string& code, const std::string& verifier,
                               const std::string& client_id);

// Reads an answer of the token endpoint: the session to store (expires_at from `now`, none for
// a clock before the epoch), or the failure text for the interface.
Result<StoredSession> session_from_token_answer(const http::Outcome& answer,
                                                std::optional<std::uint64_t> now);

// The whole exchange; reports its outcome with `kestrany-id-auth-result`. Runs on a task thread.
// `prompting` says whether storing the session may raise the keyring's unlock prompt (not when a
// page's own navigation brought the code).
void exchange_signin_code(App& app, const std::string& code, const std::string& verifier,
                          keyring::Prompting prompting = keyring::Prompting::Allowed);

}  // namespace tov::kestrany_id
