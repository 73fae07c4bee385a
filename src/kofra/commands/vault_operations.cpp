#include "kofra/commands/vault_operations.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "browser/model/web_address.h"
#include "kofra/commands/device_access_key.h"
#include "kofra/commands/device_key_record.h"
#include "kofra/commands/key_chain.h"
#include "kofra/commands/p256.h"
#include "kofra/index/host_rules.h"
#include "kofra/index/item_payload.h"
#include "kofra/page/page_site.h"
#include "kofra/repository/bytea.h"
#include "kofra/repository/item_id.h"

namespace tov::kofra {
namespace {

constexpr std::string_view kDeviceName = "Tovrelin on Linux";

// The session while usable; an error text, or none (the status is then signedOut).
Result<std::optional<VaultSession>> usable_session(const VaultServices& services) {
  auto session = vault_session(services.read_session, services.wall);
  if (session && !*session) services.state.set_status(VaultStatus::SignedOut);
  return session;
}

// Runs `operation` with the usable session; without one, the state answers as it is.
template <typename Operation>
SnapshotResult with_session(const VaultServices& services, Operation&& operation) {
  auto session = usable_session(services);
  if (!session) return session.error();
  if (!*session) return services.state.snapshot();
  return operation(services, **session);
}

VaultResult<VaultClient> client_for(const VaultServices& services, const VaultSession& session) {
  return vault_client(session.access_token, session.user_id, services.endpoint);
}

Error error_of(const VaultError& error) {
  return make_error(error.text());
}

// The account's vault row; none, with the status NoVault, while it has no vault.
Result<std::optional<VaultRow>> vault_row_or_none(VaultState& state, const VaultClient& client) {
  auto vault = fetch_vault_row(client);
  if (!vault) return error_of(vault.error());
  if (!*vault) state.set_status(VaultStatus::NoVault);
  return std::move(*vault);
}

// The vault's items; a record that does not read is left out, the others still open.
Result<std::vector<SealedItem>> fetch_sealed_items(const VaultClient& client,
                                                   std::string_view vault_id) {
  auto records = fetch_vault_items(client, vault_id);
  if (!records) return error_of(records.error());
  std::vector<SealedItem> items;
  for (ItemRecord& record : *records) {
    if (auto item = check_item_record(std::move(record))) items.push_back(std::move(*item));
  }
  return items;
}

// Forgets a device whose row is gone or neither pending nor active.
void forget_device(const VaultServices& services, const std::string& user_id) {
  (void)delete_device_key(services.keyring, user_id);
  services.state.set_pairing_code(std::nullopt);
  services.state.set_status(VaultStatus::NotEnrolled);
}

std::optional<std::string> trimmed_or_none(std::string_view text) {
  auto trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A password is kept exactly as typed: blanks at either end are part of it.
std::optional<std::string> password_or_none(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

ItemPayload login_payload(const NewLogin& login) {
  ItemPayload payload;
  payload.type = "login";
  payload.title = std::string(trim_white_space(login.title));
  if (auto url = trimmed_or_none(login.url)) payload.urls.push_back(*url);
  payload.fields["password"] = password_or_none(login.password);
  payload.fields["username"] = trimmed_or_none(login.username);
  return payload;
}

// Where a login's address stands when a save looks for the login it is: scheme, compared host
// and port, as a fill compares them (an address without a scheme is `https`). A submit on one
// scheme or port never changes the login of another.
struct LoginOrigin {
  std::string scheme;
  std::string host;
  int port = -1;
  bool operator==(const LoginOrigin&) const = default;
};

std::optional<LoginOrigin> login_origin(std::string_view address) {
  std::string text(trim_white_space(address));
  if (text.find("://") == std::string::npos) text = "https://" + text;
  auto url = browser::parse_url(text);
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  auto host = normalize_host(*url->host);
  if (!host) return std::nullopt;
  return LoginOrigin{url->scheme, std::move(*host), url->port};
}

bool saved_for(const ItemSummary& summary, const LoginOrigin& origin) {
  return std::any_of(summary.urls.begin(), summary.urls.end(),
                     [&](const std::string& url) { return login_origin(url) == origin; });
}

std::optional<std::string> field_of(const ItemPayload& payload, const std::string& name) {
  auto member = payload.fields.find(name);
  return member == payload.fields.end() ? std::nullopt : member->second;
}

// The row fields of a sealed payload and key, as the backend keeps them.
void put_sealed(Json& row, const SealedNewItem& sealed) {
  const Bytes& body = sealed.sealed_payload;
  row["ciphertext"] = hex_lower(std::span(body).subspan(kSealNonceSize));
  row["nonce"] = hex_lower(std::span(body).first(kSealNonceSize));
  row["wrapped_item_key"] = hex_lower(sealed.sealed_item_key);
}

SnapshotResult unlock_vault_after_approval(const VaultServices& services, const VaultSession& user);

SnapshotResult refresh_signed_in(const VaultServices& services, const VaultSession& user) {
  VaultState& state = services.state;
  auto client = client_for(services, user);
  if (!client) return error_of(client.error());

  auto vault = fetch_vault_row(*client);
  if (!vault) {
    state.set_error(vault.text());
    state.set_status(VaultStatus::Unavailable);
    state.set_email(user.email);
    return state.snapshot();
  }
  if (!*vault) {
    state.set_status(VaultStatus::NoVault);
    state.set_email(user.email);
    return state.snapshot();
  }
  auto device = load_device_key(services.keyring, user.user_id);
  if (!device) return error_of(device.error());
  if (!*device) {
    state.set_pairing_code(std::nullopt);
    state.set_status(VaultStatus::NotEnrolled);
    state.set_email(user.email);
    return state.snapshot();
  }
  auto row = fetch_device_rows(*client, (*device)->device_id);
  if (!row) return error_of(row.error());
  if (*row && (*row)->status == "active") {
    state.set_device_label((*row)->name);
    // This device was waiting for its approval: the approval unlocks, whichever read sees it
    // first. Reporting it locked would stop the interface's poll and leave the unlock undone.
    if (state.snapshot().pairing_code == pairing_code((*device)->public_key)) {
      state.set_email(user.email);
      return unlock_vault_after_approval(services, user);
    }
    state.set_pairing_code(std::nullopt);
    state.set_status(VaultStatus::Locked);
  } else if (*row && (*row)->status == "pending") {
    state.set_pairing_code(pairing_code((*device)->public_key));
    state.set_status(VaultStatus::NotEnrolled);
    state.set_device_label((*row)->name);
  } else {
    forget_device(services, user.user_id);
  }
  state.set_email(user.email);
  return state.snapshot();
}

SnapshotResult sync_signed_in(const VaultServices& services, const VaultSession& user) {
  VaultState& state = services.state;
  auto client = client_for(services, user);
  if (!client) return error_of(client.error());
  auto vault = vault_row_or_none(state, *client);
  if (!vault) return vault.error();
  if (!*vault) return state.snapshot();
  auto items = fetch_sealed_items(*client, (*vault)->id);
  if (!items) return items.error();
  switch (state.install_sync((*vault)->id, std::move(*items))) {
    case VaultHold::Locked:
      return make_error("the vault is locked");
    case VaultHold::OtherVault:  // another account's vault: locked, never opened with this key
    case VaultHold::Held:
      break;
  }
  return state.snapshot();
}

// Seals `payload` under `item_id` with the held vault key; the text is wiped once sealed.
Result<SealedNewItem> seal_payload(const VaultServices& services, std::string_view vault_id,
                                   std::string_view item_id, const ItemPayload& payload) {
  std::string text;
  try {
    text = item_payload_json(payload).dump();
  } catch (const Json::exception&) {
    return make_error("The login could not be prepared.");
  }
  auto sealed = services.state.seal_new_item(
      vault_id, item_id, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
      services.random);
  std::fill(text.begin(), text.end(), '\0');
  if (!sealed) return error_of(sealed.error());
  if (sealed->sealed_payload.size() < kSealedMinimumSize) {
    return error_of(VaultError::malformed("a new item ciphertext was too short"));
  }
  return std::move(*sealed);
}

// Puts the written item into the cache so that it reads like a synced one; a summary at least
// when it cannot be opened.
void cache_saved_item(VaultState& state, std::string_view vault_id, SealedItem item,
                      const ItemPayload& payload) {
  const std::string id = item.id;
  const std::int64_t revision = item.revision;
  if (!state.install_saved_item(vault_id, std::move(item))) {
    state.add_summary(build_item_summary(id, payload, revision));
  }
}

// A new password for a login the vault holds: the same item, at its next revision.
SnapshotResult change_login_password(const VaultServices& services, const VaultClient& client,
                                     const VaultRow& vault_row, const SavedLogin& saved,
                                     const std::optional<std::string>& password) {
  ItemPayload payload = saved.payload;
  payload.fields["password"] = password;
  const std::string& item_id = saved.summary.id;
  auto sealed = seal_payload(services, vault_row.id, item_id, payload);
  if (!sealed) return sealed.error();
  const std::int64_t revision = saved.summary.revision + 1;
  Json row = Json::object();
  put_sealed(row, *sealed);
  row["revision"] = revision;
  auto changed = patch_item_row(client, item_id, saved.summary.revision, row);
  if (!changed) return error_of(changed.error());
  if (!*changed) return make_error(kLoginChangedElsewhere);
  cache_saved_item(services.state, vault_row.id,
                   SealedItem{item_id, std::move(sealed->sealed_payload),
                              std::move(sealed->sealed_item_key), revision, 1},
                   payload);
  return services.state.snapshot();
}

SnapshotResult add_item_signed_in(const VaultServices& services, const VaultSession& user,
                                  const NewLogin& login) {
  VaultState& state = services.state;
  auto client = client_for(services, user);
  if (!client) return error_of(client.error());
  auto vault = vault_row_or_none(state, *client);
  if (!vault) return vault.error();
  // Nothing is saved in these cases, so the answer is a failure: the form keeps what was typed.
  if (!*vault) return make_error(kNoVaultToSaveIn);
  const VaultRow& vault_row = **vault;
  // Another account's vault is never sealed into with this unlock's key.
  if (state.keep_only_vault(vault_row.id) == VaultHold::OtherVault) {
    return make_error(kVaultOfAnotherAccount);
  }

  const ItemPayload payload = login_payload(login);
  const SavedLogin saved = find_saved_login(state, login);
  switch (saved.kind) {
    case SavedLoginKind::SamePassword:  // already there: a second save adds no copy
      return state.snapshot();
    case SavedLoginKind::OtherPassword:
      return change_login_password(services, *client, vault_row, saved,
                                   field_of(payload, "password"));
    case SavedLoginKind::None:
      break;
  }

  const std::string item_id = new_item_id(services.random);
  auto sealed = seal_payload(services, vault_row.id, item_id, payload);
  if (!sealed) return sealed.error();
  Json row = Json::object();
  const Bytes& body = sealed->sealed_payload;
  row["ciphertext"] = hex_lower(std::span(body).subspan(kSealNonceSize));
  row["id"] = item_id;
  row["key_version"] = vault_row.key_version;
  row["nonce"] = hex_lower(std::span(body).first(kSealNonceSize));
  row["owner_id"] = user.user_id;
  row["schema_version"] = 1;
  row["vault_id"] = vault_row.id;
  row["wrapped_item_key"] = hex_lower(sealed->sealed_item_key);
  auto posted = post_vault_row(*client, "kofra_items", row);
  if (!posted) return error_of(posted.error());
  cache_saved_item(state, vault_row.id,
                   SealedItem{item_id, std::move(sealed->sealed_payload),
                              std::move(sealed->sealed_item_key), 1, 1},
                   payload);
  return state.snapshot();
}

SnapshotResult enroll_signed_in(const VaultServices& services, const VaultSession& user) {
  VaultState& state = services.state;
  auto client = client_for(services, user);
  if (!client) return error_of(client.error());

  // No weaker source stands in: without randomness nothing is enrolled.
  auto scalar = P256Scalar::generate(services.random);
  if (!scalar) return error_of(VaultError::random_unavailable());
  const P256Point point = p256_public_point(*scalar);
  const std::string device_id = new_item_id(services.random);

  Json row = Json::object();
  row["id"] = device_id;
  row["name"] = std::string(kDeviceName);
  row["platform"] = "linux";
  row["public_key"] = hex_lower(point);
  row["status"] = "pending";
  row["user_id"] = user.user_id;
  auto posted = post_vault_row(*client, "kofra_devices", row);
  if (!posted) return error_of(posted.error());

  auto saved = save_device_key(services.keyring, user.user_id, device_id, *scalar, kDeviceName);
  if (!saved) return error_of(saved.error());
  auto stored = load_device_key(services.keyring, user.user_id);
  if (!stored) return error_of(stored.error());
  if (!*stored) return make_error("The device key could not be read back.");

  state.set_pairing_code(pairing_code((*stored)->public_key));
  state.set_status(VaultStatus::NotEnrolled);
  state.set_email(user.email);
  state.set_device_label(std::string(kDeviceName));
  return state.snapshot();
}

SnapshotResult poll_signed_in(const VaultServices& services, const VaultSession& user) {
  VaultState& state = services.state;
  auto device = load_device_key(services.keyring, user.user_id);
  if (!device) return error_of(device.error());
  if (!*device) return state.snapshot();
  auto client = client_for(services, user);
  if (!client) return error_of(client.error());
  auto row = fetch_device_rows(*client, (*device)->device_id);
  if (!row) return error_of(row.error());

  if (*row && (*row)->status == "pending") {
    state.set_pairing_code(pairing_code((*device)->public_key));
    return state.snapshot();
  }
  if (*row && (*row)->status == "active") {
    state.set_device_label((*row)->name);
    return unlock_vault_after_approval(services, user);
  }
  forget_device(services, user.user_id);
  return state.snapshot();
}

// The pairing code stays until the unlock settles, so a snapshot read meanwhile still shows the
// device waiting (and the interface keeps polling) rather than a locked vault.
SnapshotResult unlock_vault_after_approval(const VaultServices& services,
                                           const VaultSession& user) {
  VaultState& state = services.state;
  auto unlocked = unlock_vault(services, user);
  if (!unlocked) {
    state.set_pairing_code(std::nullopt);
    state.set_error(unlocked.message());
    state.set_status(VaultStatus::Unavailable);
    return state.snapshot();
  }
  if (unlocked->status == VaultStatus::Unlocked) return unlocked;
  // Locked meanwhile, or the vault or the approval went away: the status says which.
  state.set_pairing_code(std::nullopt);
  return state.snapshot();
}

}  // namespace

SnapshotResult refresh_vault_status(const VaultServices& services) {
  if (services.state.check_auto_lock()) return services.state.snapshot();
  return with_session(services, refresh_signed_in);
}

SnapshotResult unlock_vault(const VaultServices& services, const VaultSession& session) {
  VaultState& state = services.state;
  // A lock that arrives while this unlock fetches must stay a lock. An earlier unlock whose
  // period has run out is settled first, so its expiry cannot count as such a lock.
  (void)state.check_auto_lock();
  const std::uint64_t generation = state.lock_generation();
  auto client = client_for(services, session);
  if (!client) return error_of(client.error());
  auto vault = vault_row_or_none(state, *client);
  if (!vault) return vault.error();
  if (!*vault) return state.snapshot();
  const VaultRow& vault_row = **vault;
  auto device = load_device_key(services.keyring, session.user_id);
  if (!device) return error_of(device.error());
  if (!*device) {
    state.set_status(VaultStatus::NotEnrolled);
    return state.snapshot();
  }
  const DeviceKey& device_key = **device;
  auto row = fetch_device_rows(*client, device_key.device_id);
  if (!row) return error_of(row.error());
  if (!*row || (*row)->status != "active") {
    state.set_status(VaultStatus::NotEnrolled);
    return state.snapshot();
  }
  const DeviceRow& device_row = **row;
  if (!device_row.wrapped_ak) return make_error(kNoAccessKeyYet);
  auto wrapped_ak = decode_bytea(*device_row.wrapped_ak);
  if (!wrapped_ak) return error_of(wrapped_ak.error());
  auto access_key = unwrap_device_access_key(*wrapped_ak, device_key,
                                             device_access_key_label(device_key.device_id));
  if (!access_key) return error_of(access_key.error());
  auto wrapped_vault_key = decode_bytea(vault_row.wrapped_vault_key);
  if (!wrapped_vault_key) return error_of(wrapped_vault_key.error());
  auto items = fetch_sealed_items(*client, vault_row.id);
  if (!items) return items.error();
  auto vault_key = open_vault_key(*access_key, *wrapped_vault_key, vault_row.id);
  if (!vault_key) return error_of(vault_key.error());

  UnlockedVault unlocked;
  unlocked.vault_id = vault_row.id;
  unlocked.access_key = *access_key;
  unlocked.vault_key = *vault_key;
  OpenedItems opened = decrypt_vault_items(unlocked.vault_key, *items, unlocked.item_keys);
  unlocked.summaries = std::move(opened.summaries);
  unlocked.unreadable_count = opened.unreadable_count;
  unlocked.unreadable_reason = std::move(opened.unreadable_reason);
  // Refused when locked meanwhile: the snapshot then answers the lock.
  (void)state.install_unlock(std::move(unlocked), std::move(*items), session.email, device_row.name,
                             generation);
  return state.snapshot();
}

SnapshotResult unlock_with_session(const VaultServices& services) {
  return with_session(services, unlock_vault);
}

SnapshotResult sync_vault(const VaultServices& services) {
  if (!services.state.check_auto_lock()) return services.state.snapshot();
  return with_session(services, sync_signed_in);
}

SavedLogin find_saved_login(VaultState& state, const NewLogin& login) {
  SavedLogin out;
  const auto origin = login_origin(login.url);
  if (!origin) return out;
  const ItemPayload wanted = login_payload(login);
  const auto username = field_of(wanted, "username");
  const auto password = field_of(wanted, "password");
  // A copy of the list: looking is not vault activity and re-arms nothing.
  VaultSnapshot snapshot = state.snapshot();
  if (snapshot.status != VaultStatus::Unlocked) return out;
  // A login the page would be offered (any host of its site, by the fill's own rule) with this
  // user name and password is this login already: saving it would only copy its secret.
  std::string page = std::string(trim_white_space(login.url));
  if (page.find("://") == std::string::npos) page = "https://" + page;
  for (const auto& summary : page_logins(snapshot.items, page)) {
    if (summary.item_type != "login" || summary.username != username) continue;
    auto stored = state.stored_payload(summary.id);
    if (stored && *stored && field_of(**stored, "password") == password) {
      out.kind = SavedLoginKind::SamePassword;
      return out;
    }
  }
  for (auto& summary : rank_site_logins(std::move(snapshot.items), origin->host)) {
    // Only a login of this very scheme, host and port takes a new password; one of another
    // host of the site, or of the same host on another scheme or port, stays as it is.
    if (summary.item_type != "login" || summary.username != username ||
        !saved_for(summary, *origin)) {
      continue;
    }
    auto stored = state.stored_payload(summary.id);
    if (!stored || !*stored) continue;
    if (field_of(**stored, "password") == password) {
      out.kind = SavedLoginKind::SamePassword;
      return out;
    }
    if (out.kind == SavedLoginKind::None) {
      out.kind = SavedLoginKind::OtherPassword;
      out.summary = std::move(summary);
      out.payload = std::move(**stored);
    }
  }
  return out;
}

std::string new_login_payload(const NewLogin& login) {
  return item_payload_json(login_payload(login)).dump();
}

SnapshotResult add_vault_item(const VaultServices& services, const NewLogin& login) {
  if (!services.state.check_auto_lock()) return make_error(kUnlockBeforeSaving);
  auto session = usable_session(services);
  if (!session) return session.error();
  if (!*session) return make_error(kSignInBeforeSaving);
  return add_item_signed_in(services, **session, login);
}

SnapshotResult enroll_device(const VaultServices& services) {
  return with_session(services, enroll_signed_in);
}

SnapshotResult poll_enrollment(const VaultServices& services) {
  return with_session(services, poll_signed_in);
}

SnapshotResult restart_enrollment(const VaultServices& services) {
  return with_session(services, [](const VaultServices& services, const VaultSession& user) {
    (void)delete_device_key(services.keyring, user.user_id);
    services.state.set_pairing_code(std::nullopt);
    return enroll_device(services);
  });
}

}  // namespace tov::kofra
