#pragma once

// The account status: the stored session, ended when it has expired or its profile is
// deactivated, with the user's profile and organization from the hosted backend.

#include <cstdint>
#include <optional>
#include <string>

#include "base/http_client.h"
#include "base/json.h"
#include "base/result.h"
#include "kestrany_id/keyring.h"
#include "kestrany_id/signin_records.h"

namespace tov::kestrany_id {

inline constexpr const char* kProfileUnavailable = "profile unavailable";

struct AccountProfile {
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
  std::optional<std::string> country;
  bool solmarch_plus = false;
  bool deactivated = false;
  std::optional<std::string> organization_name;
  std::optional<std::string> organization_logo_url;
  std::optional<std::string> role;
  std::optional<std::string> organization_id;
};

// The profile of the session's user, or an error text ("profile unavailable" when the backend
// has no usable row or refused the request).
Result<AccountProfile> fetch_kestrany_profile(const StoredSession& session);

// The query of the profile lookup, for the user id.
std::string profile_query(const std::string& user_id);

Json signed_out_status();
Json account_profile_json(const AccountProfile& profile);

// The whole `account_status` body after the gate; `now` none when the clock is before the epoch.
Result<Json> account_status_for(keyring::Keyring& keyring, std::optional<std::uint64_t> now);

}  // namespace tov::kestrany_id
