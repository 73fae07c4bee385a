#pragma once

// The sign-in session as the vault needs it: the bearer token and the user, read through the
// sign-in's stored session and kept only while it has not expired. The vault never changes
// the session; the reader is handed in, so this code knows nothing of how it is stored.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace tov::kofra {

struct VaultSession {
  std::string access_token;
  std::string user_id;
  std::optional<std::string> email;
  std::uint64_t expires_at = 0;  // seconds since the Unix epoch
};

// The stored session, none when signed out, or the reader's error text.
using SessionReader = std::function<Result<std::optional<VaultSession>>()>;
// Wall-clock seconds since the Unix epoch; none when the clock reads before it.
using WallClockSeconds = std::function<std::optional<std::uint64_t>()>;

std::optional<std::uint64_t> system_wall_seconds();

// The session while it is usable: none when there is none or when it expires at or before the
// current second (it is left where it is stored). A reader error is passed on as its text.
Result<std::optional<VaultSession>> vault_session(
    const SessionReader& read, const WallClockSeconds& now = system_wall_seconds);

}  // namespace tov::kofra
