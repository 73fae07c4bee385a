/*
 * Keeps the unlocked vault, its sealed items and the status texts behind one mutex, and answers
 * searches, site matches and single-field reads from them. Methods whose names end in `_locked`
 * expect the caller to hold that mutex, which is not recursive, so they must not call the public
 * ones. An unlock reads the lock generation first and hands it to `install_unlock`; later syncs
 * and saves then refresh the held unlock in place. Reads pass through `auto_lock_locked` first,
 * which drops an unlock whose idle period has run out before anything is taken from it.
 */
#include "kofra/vault_state.h"

#include <glib.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "base/utf8.h"
#include "kofra/index/host_rules.h"
#include "kofra/index/item_payload.h"
#include "kofra/repository/vault_session.h"

namespace tov::kofra {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// A missing text becomes JSON null, so its key stays in the object; an empty text stays an empty
// string.
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Lowers the case for searching. GLib's Unicode lowering needs valid UTF-8, so other input has
// only its ASCII letters lowered and its remaining bytes kept as they are.
std::string lower(std::string_view text) {
  if (!utf8_is_valid(text)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return out;
  }
  // The length is passed because a string_view need not end in a zero byte. GLib allocates the
  // result, so g_free must release it.
  std::unique_ptr<char, decltype(&g_free)> down(
      g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), g_free);
  return down ? std::string(down.get()) : std::string(text);
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// A domain or host that is `h` itself or a whole-label suffix of it.
bool covers(std::string_view candidate, std::string_view h) {
  if (candidate == h) return true;
  // The strict size test keeps the index below from wrapping round. "example.com" (11) covers
  // "login.example.com" (17) because index 17 - 11 - 1 = 5 is a dot; in "badexample.com" (14)
  // index 2 is a "d", so it does not.
  return candidate.size() < h.size() && h.ends_with(candidate) &&
         h[h.size() - candidate.size() - 1] == '.';
}

}  // namespace

std::string_view vault_status_name(VaultStatus status) {
  switch (status) {
    case VaultStatus::SignedOut:
      return "signedOut";
    case VaultStatus::NoVault:
      return "noVault";
    case VaultStatus::NotEnrolled:
      return "notEnrolled";
    case VaultStatus::Locked:
      return "locked";
    case VaultStatus::Unlocked:
      return "unlocked";
    case VaultStatus::Unavailable:
      break;
  }
  return "unavailable";
}

Json vault_snapshot_json(const VaultSnapshot& snapshot) {
  Json items = Json::array();
  for (const auto& item : snapshot.items) items.push_back(item_summary_json(item));
  Json out = Json::object();
  out["status"] = std::string(vault_status_name(snapshot.status));
  out["email"] = optional_text(snapshot.email);
  out["deviceLabel"] = optional_text(snapshot.device_label);
  out["pairingCode"] = optional_text(snapshot.pairing_code);
  out["items"] = std::move(items);
  out["autoLockMinutes"] = snapshot.auto_lock_minutes;
  out["locksAt"] = snapshot.locks_at ? Json(*snapshot.locks_at) : Json(nullptr);
  out["error"] = optional_text(snapshot.error);
  out["unreadableItems"] = snapshot.unreadable_items;
  out["unreadableReason"] = optional_text(snapshot.unreadable_reason);
  return out;
}

// Needs a held unlock, since it reads `m_unlocked` unchecked. A clock reading before the last
// activity counts as no time elapsed, not as a negative span.
nanoseconds VaultState::elapsed_locked() const {
  const auto now_at = now();
  if (now_at < m_unlocked->last_activity) return nanoseconds(0);
  return now_at - m_unlocked->last_activity;
}

// Raises the generation even when no unlock is held, so that an unlock still under way is refused
// by `install_unlock`. The email, device label, pairing code and error stay as they are.
void VaultState::lock_locked() {
  m_unlocked.reset();  // the keys wipe themselves
  m_items.clear();
  m_status = VaultStatus::Locked;
  ++m_lock_generation;
}

bool VaultState::auto_lock_locked() {
  if (!m_unlocked) return false;
  // The period ends at its exact length: with a timeout of 300 seconds, 299 elapsed keeps the
  // unlock and 300 locks it.
  if (elapsed_locked() < m_unlocked->timeout) return true;
  lock_locked();
  return false;
}

VaultSnapshot VaultState::snapshot_locked() const {
  VaultSnapshot out;
  // A held unlock outranks the stored status, so a status set meanwhile does not show.
  out.status = m_unlocked ? VaultStatus::Unlocked : m_status;
  out.email = m_email;
  out.device_label = m_device_label;
  out.pairing_code = m_pairing_code;
  out.error = m_error;
  // Whole minutes, rounded down and never below 1: 300 seconds give 5, and the zero that the
  // timeout starts with gives 1.
  const auto whole = std::chrono::duration_cast<seconds>(m_auto_lock_timeout).count() / 60;
  out.auto_lock_minutes = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(whole, 1, std::numeric_limits<std::uint32_t>::max()));
  if (m_unlocked) {
    out.items = m_unlocked->summaries;
    out.unreadable_items = m_unlocked->unreadable_count;
    out.unreadable_reason = m_unlocked->unreadable_reason;
    // The monotonic clock decides when the vault locks; the wall clock only turns the time left
    // into a moment to show. With a timeout of 300 seconds and 120.5 elapsed, 179.5 are left, cut
    // to 179, so a wall time of 1000 gives 1179.
    const auto left = m_unlocked->timeout - elapsed_locked();
    const std::uint64_t left_secs =
        left.count() <= 0
            ? 0
            : static_cast<std::uint64_t>(std::chrono::duration_cast<seconds>(left).count());
    // Calling an empty std::function throws, so the system clock stands in when no wall clock was
    // given.
    const auto wall = m_clock.wall_seconds ? m_clock.wall_seconds() : system_wall_seconds();
    const std::uint64_t base = wall.value_or(0);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Compares before adding, so that a sum beyond 64 bits stops at the maximum and does not wrap
    // to an early time.
    out.locks_at = base > max - left_secs ? max : base + left_secs;
  }
  return out;
}

bool VaultState::check_auto_lock() {
  std::lock_guard lock(m_mutex);
  return auto_lock_locked();
}

VaultSnapshot VaultState::snapshot() {
  std::lock_guard lock(m_mutex);
  // Must come before the copy, so that an expired unlock is reported as locked and without its
  // items.
  auto_lock_locked();
  return snapshot_locked();
}

// Changes the stored status alone: it drops no keys and does not raise the generation, so ending
// an unlock takes `lock`.
void VaultState::set_status(VaultStatus status) {
  std::lock_guard lock(m_mutex);
  m_status = status;
}
void VaultState::set_email(std::optional<std::string> email) {
  std::lock_guard lock(m_mutex);
  m_email = std::move(email);
}
void VaultState::set_device_label(std::optional<std::string> label) {
  std::lock_guard lock(m_mutex);
  m_device_label = std::move(label);
}
void VaultState::set_pairing_code(std::optional<std::string> code) {
  std::lock_guard lock(m_mutex);
  m_pairing_code = std::move(code);
}
void VaultState::set_error(std::optional<std::string> error) {
  std::lock_guard lock(m_mutex);
  m_error = std::move(error);
}

void VaultState::lock() {
  std::lock_guard lock(m_mutex);
  lock_locked();
}

void VaultState::touch() {
  std::lock_guard lock(m_mutex);
  // A period that has run out locks first: activity must never revive an expired unlock.
  if (auto_lock_locked()) m_unlocked->last_activity = now();
}

void VaultState::set_auto_lock(std::uint32_t minutes) {
  const seconds period = seconds(
      60 * static_cast<std::int64_t>(minutes == 0 ? 1 : std::min<std::uint32_t>(minutes, 60)));
  std::lock_guard lock(m_mutex);
  // Stored even while locked, so the snapshot shows it, but the next `install_unlock` puts the
  // fixed period back.
  m_auto_lock_timeout = period;
  if (m_unlocked) {
    m_unlocked->timeout = period;
    m_unlocked->last_activity = now();
  }
}

std::uint64_t VaultState::lock_generation() const {
  std::lock_guard lock(m_mutex);
  return m_lock_generation;
}

bool VaultState::install_unlock(UnlockedVault&& unlocked, std::vector<SealedItem>&& items,
                                std::optional<std::string> email,
                                std::optional<std::string> device_label, std::uint64_t generation) {
  std::lock_guard lock(m_mutex);
  // If generation 4 was read and a lock has since made it 5, the unlock is refused before any
  // state changes, and the caller's vault and items have not been moved from.
  if (m_lock_generation != generation) return false;
  m_auto_lock_timeout = kUnlockPeriod;
  // Overrides what the caller put in these two fields: the idle period starts at the install, not
  // when the unlock began.
  unlocked.timeout = kUnlockPeriod;
  unlocked.last_activity = now();
  m_unlocked = std::move(unlocked);
  m_items = std::move(items);
  m_email = std::move(email);
  m_device_label = std::move(device_label);
  m_pairing_code.reset();
  m_error.reset();
  m_status = VaultStatus::Unlocked;
  return true;
}

// Leaves the last activity alone, so syncing does not keep an idle vault open.
VaultHold VaultState::install_sync(std::string_view vault_id, std::vector<SealedItem>&& items) {
  std::lock_guard lock(m_mutex);
  if (!m_unlocked) return VaultHold::Locked;
  if (m_unlocked->vault_id != vault_id) {
    lock_locked();
    return VaultHold::OtherVault;
  }
  // Emptied first, so that no key stays behind for an item that the new list lacks.
  m_unlocked->item_keys.clear();
  OpenedItems opened = decrypt_vault_items(m_unlocked->vault_key, items, m_unlocked->item_keys);
  m_unlocked->summaries = std::move(opened.summaries);
  m_unlocked->unreadable_count = opened.unreadable_count;
  m_unlocked->unreadable_reason = std::move(opened.unreadable_reason);
  // Comes last because the decryption above still reads `items`. Rows that could not be opened are
  // cached too.
  m_items = std::move(items);
  return VaultHold::Held;
}

VaultHold VaultState::keep_only_vault(std::string_view vault_id) {
  std::lock_guard lock(m_mutex);
  if (!m_unlocked) return VaultHold::Locked;
  if (m_unlocked->vault_id == vault_id) return VaultHold::Held;
  lock_locked();
  return VaultHold::OtherVault;
}

VaultResult<SealedNewItem> VaultState::seal_new_item(std::string_view vault_id,
                                                     std::string_view item_id,
                                                     std::span<const std::uint8_t> payload,
                                                     const RandomSource& random) {
  std::lock_guard lock(m_mutex);
  if (!m_unlocked || m_unlocked->vault_id != vault_id) {
    return VaultError::failed("the vault is locked");
  }
  // Sealing happens under the mutex, so a concurrent lock cannot wipe the vault key halfway
  // through.
  return seal_vault_item(m_unlocked->vault_key, item_id, payload, random);
}

// Adds neither a key nor a sealed row. A new item can then be found by `search`, but its payload
// reads as none until `install_saved_item` or a sync supplies both.
void VaultState::add_summary(ItemSummary summary) {
  std::lock_guard lock(m_mutex);
  if (!m_unlocked) return;
  auto& list = m_unlocked->summaries;
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const ItemSummary& s) { return s.id == summary.id; });
  if (same != list.end()) {
    *same = std::move(summary);
  } else {
    list.push_back(std::move(summary));
  }
}

bool VaultState::install_saved_item(std::string_view vault_id, SealedItem item) {
  std::lock_guard lock(m_mutex);
  if (!m_unlocked || m_unlocked->vault_id != vault_id) return false;
  // The item is opened into a separate map, so a failure returns before the held keys, rows and
  // summaries are touched.
  ItemKeys opened_key;
  OpenedItems opened = decrypt_vault_items(m_unlocked->vault_key, std::span(&item, 1), opened_key);
  if (opened.summaries.size() != 1 || opened_key.size() != 1) return false;
  // Copied because `item` is moved into the cache below, while the summary lookup after that still
  // needs the id.
  const std::string id = item.id;
  m_unlocked->item_keys.insert_or_assign(id, std::move(opened_key.begin()->second));
  auto cached =
      std::find_if(m_items.begin(), m_items.end(), [&](const SealedItem& i) { return i.id == id; });
  // Replacing in place keeps the item's position; a new one goes to the end.
  if (cached != m_items.end()) {
    *cached = std::move(item);
  } else {
    m_items.push_back(std::move(item));
  }
  auto& list = m_unlocked->summaries;
  auto same =
      std::find_if(list.begin(), list.end(), [&](const ItemSummary& s) { return s.id == id; });
  if (same != list.end()) {
    *same = std::move(opened.summaries.front());
  } else {
    list.push_back(std::move(opened.summaries.front()));
  }
  return true;
}

VaultResult<std::optional<ItemPayload>> VaultState::open_payload_locked(std::string_view item_id,
                                                                        ItemRead read) {
  using Answer = std::optional<ItemPayload>;
  if (!auto_lock_locked()) return Answer();
  auto item = std::find_if(m_items.begin(), m_items.end(),
                           [&](const SealedItem& i) { return i.id == item_id; });
  if (item == m_items.end()) return Answer();
  // Re-armed once the item is found, before it is opened: an unknown id is no activity, but a
  // payload that fails to open is.
  if (read == ItemRead::Activity) m_unlocked->last_activity = now();
  auto key = m_unlocked->item_keys.find(item->id);
  if (key == m_unlocked->item_keys.end()) return Answer();
  auto plain = open_sealed(key->second, item->sealed_payload,
                           item_payload_label(item->id, item->schema_version));
  // A payload that does not open is reported as an error, whereas one that opens but does not
  // parse reads as none.
  if (!plain) return plain.error();
  auto payload = parse_item_payload(
      std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!payload) return Answer();
  return Answer(std::move(*payload));
}

VaultResult<std::optional<ItemPayload>> VaultState::stored_payload(std::string_view item_id) {
  std::lock_guard lock(m_mutex);
  return open_payload_locked(item_id, ItemRead::Quiet);
}

std::vector<ItemSummary> VaultState::search(std::string_view query) {
  const std::string q = lower(trim_white_space(query));
  std::lock_guard lock(m_mutex);
  if (!auto_lock_locked()) return {};
  m_unlocked->last_activity = now();
  std::vector<ItemSummary> out;
  for (const auto& s : m_unlocked->summaries) {
    // An empty query, or one of only white space, hits every summary. Domains are compared as
    // stored, without lowering.
    bool hit = q.empty() || contains(lower(s.title), q) || contains(lower(s.item_type), q) ||
               (s.username && contains(lower(*s.username), q)) ||
               std::any_of(s.domains.begin(), s.domains.end(),
                           [&](const std::string& d) { return contains(d, q); });
    if (hit) out.push_back(s);
  }
  return out;
}

std::vector<ItemSummary> rank_site_logins(std::vector<ItemSummary> summaries,
                                          std::string_view host) {
  std::vector<std::pair<std::size_t, ItemSummary>> hits;
  for (auto& s : summaries) {
    if (std::none_of(s.domains.begin(), s.domains.end(),
                     [&](const std::string& d) { return covers(d, host); })) {
      continue;
    }
    // The score is the length of the longest covering host. For "login.example.com", an item
    // listing that host scores 17 and one listing only "example.com" scores 11. An item matched by
    // its domain alone keeps 0 and is still returned, after those.
    std::size_t score = 0;
    for (const auto& candidate : s.hosts) {
      if (covers(candidate, host)) score = std::max(score, candidate.size());
    }
    hits.emplace_back(score, std::move(s));
  }
  // Equal scores are ordered by a bytewise title comparison, so capitals precede small letters;
  // the stable sort keeps the incoming order for equal titles.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.title < b.second.title;
  });
  std::vector<ItemSummary> out;
  out.reserve(hits.size());
  for (auto& hit : hits) out.push_back(std::move(hit.second));
  return out;
}

std::vector<ItemSummary> VaultState::matches(std::string_view host) {
  const auto h = normalize_host(host);
  std::vector<ItemSummary> summaries;
  {
    std::lock_guard lock(m_mutex);
    if (!auto_lock_locked()) return {};
    m_unlocked->last_activity = now();
    // Checked after re-arming, so a host that cannot be normalised still counts as activity.
    if (!h) return {};
    summaries = m_unlocked->summaries;
  }
  // Ranks the copy with the mutex released, so other callers do not wait for the sort.
  return rank_site_logins(std::move(summaries), *h);
}

VaultResult<std::optional<std::string>> VaultState::reveal(std::string_view item_id,
                                                           std::string_view field) {
  using Answer = std::optional<std::string>;
  std::lock_guard lock(m_mutex);
  auto payload = open_payload_locked(item_id, ItemRead::Activity);
  if (!payload) return payload.error();
  if (!*payload) return Answer();
  auto member = (*payload)->fields.find(std::string(field));
  // A field that is present without a value answers none, just like an unknown field.
  if (member == (*payload)->fields.end() || !member->second) return Answer();
  return Answer(*member->second);
}

}  // namespace tov::kofra
