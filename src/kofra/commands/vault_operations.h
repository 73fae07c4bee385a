#pragma once

// The vault's operations that talk to the backend and the system keyring: working out the
// status, unlocking, syncing, saving a login and enrolling this device. Each blocks its thread
// for its requests and keyring calls (run them from a task) and takes the state's lock only
// for short steps, never across a request. Failures are the texts the commands answer.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "kestrany_id/keyring.h"
#include "kofra/commands/random_source.h"
#include "kofra/repository/vault_client.h"
#include "kofra/repository/vault_session.h"
#include "kofra/vault_state.h"

namespace tov::kofra {

// What the operations reach: the state, the keyring of the device key, the stored session,
// the backend and the random source.
struct VaultServices {
  VaultState& state;
  keyring::Keyring& keyring;
  SessionReader read_session;
  VaultEndpoint endpoint = configured_vault_endpoint();
  WallClockSeconds wall = system_wall_seconds;
  const RandomSource& random = system_random();
};

using SnapshotResult = Result<VaultSnapshot>;

inline constexpr const char* kNoAccessKeyYet = "This device has no key yet. Approve it again.";
inline constexpr const char* kUnlockBeforeSaving = "Unlock your vault before saving a login.";
inline constexpr const char* kSignInBeforeSaving =
    "Sign in to Kestrany ID again before saving a login.";
inline constexpr const char* kNoVaultToSaveIn = "Your vault could not be found. Nothing was saved.";
inline constexpr const char* kLoginChangedElsewhere =
    "This login was changed on another device. Sync the vault and try again.";
inline constexpr const char* kVaultOfAnotherAccount =
    "The unlocked vault belongs to another account. Nothing was saved.";

// The status worked out from the backend (answered from memory while unlocked).
SnapshotResult refresh_vault_status(const VaultServices& services);

// Opens the vault of an approved device with the session's user and installs it, unless a
// lock came while it was fetching.
SnapshotResult unlock_vault(const VaultServices& services, const VaultSession& session);
// Reads the session, then unlocks.
SnapshotResult unlock_with_session(const VaultServices& services);

// Rebuilds the item list from the backend while unlocked.
SnapshotResult sync_vault(const VaultServices& services);

struct NewLogin {
  std::string title;
  std::string username;
  std::string password;
  std::string url;
};

// The payload of a new login: trimmed title, user name and address, the password exactly as
// typed, empty texts as null fields, compact JSON.
std::string new_login_payload(const NewLogin& login);

enum class SavedLoginKind : std::uint8_t { None, SamePassword, OtherPassword };

// What the unlocked vault already holds for a login's address and user name: that login with
// that password, or that login with another password (the one a save changes). The same user
// name and password are held when a login a page at the address would be offered (the fill's
// site, scheme and port rule) has them; a new password changes only a login with an address of
// the same scheme, host and port. Reads the cache only; not vault activity.
struct SavedLogin {
  SavedLoginKind kind = SavedLoginKind::None;
  ItemSummary summary;  // OtherPassword: the login to change
  ItemPayload payload;  // and its payload
};
SavedLogin find_saved_login(VaultState& state, const NewLogin& login);

// Saves a login: a login the vault already holds for that address, user name and password is
// left as it is; a new password for a user name held for that address changes that login (its next
// revision); anything else is sealed and posted as a new item. The saved item reads like a
// synced one at once. Every road on which nothing is posted or held is a failure.
SnapshotResult add_vault_item(const VaultServices& services, const NewLogin& login);

// Makes a new device key, posts the pending device row and keeps the key in the keyring.
SnapshotResult enroll_device(const VaultServices& services);
// Asks whether this device was approved, and unlocks when it was.
SnapshotResult poll_enrollment(const VaultServices& services);
// Forgets this device's key and enrolls it again.
SnapshotResult restart_enrollment(const VaultServices& services);

}  // namespace tov::kofra
