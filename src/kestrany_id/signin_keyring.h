#pragma once

// The sign-in's two keyring entries: "pending-pkce" (the pending login) and "backend-session"
// (the stored session), on the service named by the application identifier and
// ".kestrany-id". Every call blocks on the keyring.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "kestrany_id/keyring.h"
#include "kestrany_id/signin_records.h"

namespace tov::kestrany_id {

inline constexpr const char* kPendingAccount = "pending-pkce";
inline constexpr const char* kSessionAccount = "backend-session";
inline constexpr std::uint64_t kPendingLifetimeSecs = 600;

// The application identifier followed by ".kestrany-id".
std::string signin_service();

// The wall clock in whole seconds since the Unix epoch; none before the epoch.
std::optional<std::uint64_t> unix_now_secs();

Status save_pending_login(keyring::Keyring& keyring, const std::string& json);

// Reads, checks and (unless `keep`) deletes the pending login, under the sign-in keyring lock.
// `now` is read by the caller before the lock is taken; none counts as the end of time.
Result<PendingLogin> consume_pending_login(keyring::Keyring& keyring,
                                           const std::string& expected_state, bool keep,
                                           std::optional<std::uint64_t> now);
Result<PendingLogin> consume_pending_login(keyring::Keyring& keyring,
                                           const std::string& expected_state, bool keep);

// Whether a sign-in waits for its callback: a readable pending login no older than its
// lifetime (a failing store counts as waiting: the callback's own handling reports it). Reads
// only, under the sign-in keyring lock. Without prompting (a page's own navigation asks), a
// locked keyring counts as nothing waiting: the page learns nothing and nothing is reported.
bool pending_login_waiting(keyring::Keyring& keyring, std::optional<std::uint64_t> now,
                           keyring::Prompting prompting = keyring::Prompting::Allowed);

// Deletes the pending login under the sign-in keyring lock; a missing one is success.
Status clear_pending_login(keyring::Keyring& keyring);

Status save_stored_session(keyring::Keyring& keyring, const StoredSession& session);

// The stored session; none when the user is signed out. Runs on the caller's thread.
Result<std::optional<StoredSession>> read_stored_session(keyring::Keyring& keyring);

// The text of an operation's failure: "unavailable" for a keyring that cannot be reached,
// otherwise `wording` followed by the keyring's cause.
std::string keyring_failure_text(const keyring::KeyringError& error, const std::string& wording);

// Equal length and bytes, every pair compared whatever the earlier ones gave.
bool states_match(const std::string& expected, const std::string& stored);

}  // namespace tov::kestrany_id
