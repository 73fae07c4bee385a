#pragma once

// The vault's managed state: everything the vault knows during a run lives here, behind one
// lock. It starts signed out and empty; nothing of it is ever written to disk. Keys are held
// only while the vault is unlocked and are wiped whenever they are dropped.
//
// The lock is never held across a request or a keyring call: the operations that talk to the
// backend (vault_operations.h) take it only for the short steps below.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "kofra/commands/key_chain.h"
#include "kofra/index/item_payload.h"
#include "kofra/index/item_summary.h"
#include "kofra/repository/rows.h"
#include "kofra/repository/vault_error.h"

namespace tov::kofra {

enum class VaultStatus : std::uint8_t {
  SignedOut,
  NoVault,
  NotEnrolled,
  Locked,
  Unlocked,
  Unavailable,
};

std::string_view vault_status_name(VaultStatus status);

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
using WallSeconds = std::function<std::optional<std::uint64_t>()>;

// The clocks the auto-lock reads; tests hand in their own.
struct VaultClock {
  MonotonicClock monotonic = [] { return std::chrono::steady_clock::now(); };
  WallSeconds wall_seconds;  // none: the system's wall clock
};

inline constexpr std::chrono::seconds kUnlockPeriod{300};
inline constexpr std::uint32_t kDefaultAutoLockMinutes = 5;

// What an unlock holds: the keys, the opened item keys and the summaries.
struct UnlockedVault {
  std::string vault_id;
  std::vector<ItemSummary> summaries;
  std::optional<std::string> unreadable_reason;
  std::chrono::nanoseconds timeout = kUnlockPeriod;
  std::chrono::steady_clock::time_point last_activity;
  ItemKeys item_keys;
  SymmetricKey access_key;
  SymmetricKey vault_key;
  std::uint64_t unreadable_count = 0;
};

// A copy of the state for the interface: never a key, a sealed value or a password.
struct VaultSnapshot {
  VaultStatus status = VaultStatus::SignedOut;
  std::optional<std::string> email;
  std::optional<std::string> device_label;
  std::optional<std::string> pairing_code;
  std::vector<ItemSummary> items;
  std::uint32_t auto_lock_minutes = 1;
  std::optional<std::uint64_t> locks_at;
  std::optional<std::string> error;
  std::uint64_t unreadable_items = 0;
  std::optional<std::string> unreadable_reason;
};

// All ten keys in their fixed order; absent texts as null.
Json vault_snapshot_json(const VaultSnapshot& snapshot);

// Whether an unlock of a given vault is held: a sync or a save acts only on the vault whose key
// it holds.
enum class VaultHold : std::uint8_t { Held, Locked, OtherVault };

// The logins among `summaries` for a page on `host` (already normalised), best first: an item
// whose domains cover the host, ranked by its longest host that covers it, then by title.
std::vector<ItemSummary> rank_site_logins(std::vector<ItemSummary> summaries,
                                          std::string_view host);

class VaultState {
 public:
  VaultState() = default;
  explicit VaultState(VaultClock clock) : m_clock(std::move(clock)) {}
  VaultState(const VaultState&) = delete;
  VaultState& operator=(const VaultState&) = delete;

  // Applies the auto-lock rule; true while an unlock is (still) held.
  bool check_auto_lock();
  // Applies the rule and copies the snapshot in one hold of the lock.
  VaultSnapshot snapshot();

  void set_status(VaultStatus status);
  void set_email(std::optional<std::string> email);
  void set_device_label(std::optional<std::string> label);
  void set_pairing_code(std::optional<std::string> code);
  void set_error(std::optional<std::string> error);

  // Drops every key and cached item; the status becomes locked whatever it was.
  void lock();
  // Re-arms the auto-lock of a held unlock; one whose period has run out locks instead.
  void touch();
  // 0 and 1 give one minute, anything above 60 gives an hour; re-arms a held unlock.
  void set_auto_lock(std::uint32_t minutes);

  // Counts locks (by command, by auto-lock or for another account's vault): an unlock that
  // began before a lock must not undo it.
  std::uint64_t lock_generation() const;
  // Installs an unlock unless a lock happened since `generation` was read; false then.
  bool install_unlock(UnlockedVault&& unlocked, std::vector<SealedItem>&& items,
                      std::optional<std::string> email, std::optional<std::string> device_label,
                      std::uint64_t generation);

  // Replaces the cached items and rebuilds the item keys and summaries with the unlock's vault
  // key. An unlock of another vault than `vault_id` (another account signed in meanwhile) is
  // locked instead: its key must never seal or open that account's items.
  VaultHold install_sync(std::string_view vault_id, std::vector<SealedItem>&& items);
  // Whether the unlock held is of `vault_id`; an unlock of another vault is locked.
  VaultHold keep_only_vault(std::string_view vault_id);

  // Seals a new item under the held vault key, which must be of `vault_id`.
  VaultResult<SealedNewItem> seal_new_item(std::string_view vault_id, std::string_view item_id,
                                           std::span<const std::uint8_t> payload,
                                           const RandomSource& random);
  // Puts a new item's summary into the held unlock (replacing one of the same id).
  void add_summary(ItemSummary summary);

  // Puts an item just written to the backend (new, or a new revision of one held) into the held
  // unlock of `vault_id` as a sync would: its sealed row, its opened key and its summary, so
  // that it reads like every other item until the next sync. False when it could not be opened
  // or no such unlock is held.
  bool install_saved_item(std::string_view vault_id, SealedItem item);
  // The opened payload of a cached item, for deciding what a save does. Not vault activity: it
  // neither applies nor re-arms the auto-lock beyond refusing a period that has run out.
  VaultResult<std::optional<ItemPayload>> stored_payload(std::string_view item_id);

  // Summaries whose title, type, user name or domains hold the query; applies the auto-lock
  // rule, then re-arms.
  std::vector<ItemSummary> search(std::string_view query);
  // The logins of a site, best match first; applies the auto-lock rule, then re-arms.
  std::vector<ItemSummary> matches(std::string_view host);
  // One field of a cached item's payload; none for every miss. Applies the auto-lock rule
  // first, so a period that has run out never hands out a password.
  VaultResult<std::optional<std::string>> reveal(std::string_view item_id, std::string_view field);

 private:
  std::chrono::steady_clock::time_point now() const { return m_clock.monotonic(); }
  std::chrono::nanoseconds elapsed_locked() const;
  bool auto_lock_locked();
  void lock_locked();
  VaultSnapshot snapshot_locked() const;
  // Whether reading an item's payload is the user's activity, which re-arms the auto-lock.
  enum class ItemRead : std::uint8_t { Quiet, Activity };
  // The opened payload of a cached item, after the auto-lock rule; none when no unlock is held,
  // the item is not cached or has no key, or its payload does not parse; the error of a payload
  // that does not open. An `Activity` read of a cached item re-arms the auto-lock.
  VaultResult<std::optional<ItemPayload>> open_payload_locked(std::string_view item_id,
                                                              ItemRead read);

  VaultClock m_clock;
  mutable std::mutex m_mutex;
  std::vector<SealedItem> m_items;
  std::optional<UnlockedVault> m_unlocked;
  std::optional<std::string> m_email;
  std::optional<std::string> m_device_label;
  std::optional<std::string> m_pairing_code;
  std::optional<std::string> m_error;
  std::chrono::nanoseconds m_auto_lock_timeout{0};
  VaultStatus m_status = VaultStatus::SignedOut;
  std::uint64_t m_lock_generation = 0;
};

}  // namespace tov::kofra
