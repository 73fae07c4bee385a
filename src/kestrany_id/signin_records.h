#pragma once

// The two records the sign-in keeps in the system keyring, as compact JSON: the pending login
// of a sign-in in progress and the stored session of a signed-in user.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace tov::kestrany_id {

struct PendingLogin {
  std::string verifier;
  std::string state;
  std::uint64_t started_at = 0;  // seconds since the Unix epoch
};

struct KestranyIdUser {
  std::string id;
  std::optional<std::string> email;
  bool operator==(const KestranyIdUser&) const = default;
};

struct StoredSession {
  std::string access_token;
  std::string refresh_token;     // kept, never sent anywhere
  std::uint64_t expires_at = 0;  // seconds since the Unix epoch
  KestranyIdUser user;
  bool operator==(const StoredSession&) const = default;
};

// Compact JSON, members in their fixed order.
std::string pending_login_json(const PendingLogin& login);
std::string stored_session_json(const StoredSession& session);

// One object and nothing but white space around it; members in any order, unknown ones
// skipped; a missing required member, a repeated member or a wrong type is refused.
Result<PendingLogin> read_pending_login(std::string_view text);
Result<StoredSession> read_stored_session_text(std::string_view text);

}  // namespace tov::kestrany_id
