#include "kofra/page/page_vault.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "browser/web_address.h"
#include "kestrany_id/signin_keyring.h"
#include "kofra/commands/vault_commands.h"
#include "kofra/commands/vault_operations.h"
#include "kofra/vault_state.h"
#include "kofra/index/host_rules.h"
#include "kofra/page/page_site.h"

namespace tov::kofra {

namespace {

// The summary of a login the page may be filled with, from a copy of the list.
std::optional<ItemSummary> page_login(VaultState& state, std::string_view item_id,
                                      std::string_view address) {
  VaultSnapshot snapshot = state.snapshot();
  if (snapshot.status != VaultStatus::Unlocked) return std::nullopt;
  for (auto& summary : page_logins(std::move(snapshot.items), address)) {
    if (summary.id == item_id) return std::move(summary);
  }
  return std::nullopt;
}

// The user name as a saved login keeps it: trimmed, and none when blank.
std::optional<std::string> stored_username(std::string_view username) {
  std::string trimmed = browser::trim_white_space(username);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void consider_offer(App& app, browser::SaveOffer login,
                    std::function<void(browser::SaveOffer)> offer) {
  auto state = app.try_state<VaultState>();
  if (!state) return;
  switch (page_offer_rule(*state, login)) {
    case OfferRule::Offer:
      offer(std::move(login));
      return;
    case OfferRule::AlreadySaved:
    case OfferRule::NotSetUp:
      return;
    case OfferRule::AskBackend:
      break;
  }
  // Nothing has asked the backend yet this run: work the state out first, off the main thread.
  auto keyring = app.try_state<keyring::Keyring>();
  if (!keyring) return;
  auto pending = std::make_shared<browser::SaveOffer>(std::move(login));
  app.spawn_blocking([state, keyring, pending, offer = std::move(offer)] {
    VaultServices services{*state, *keyring, stored_session_reader(*keyring)};
    (void)refresh_vault_status(services);
    const OfferRule rule = page_offer_rule(*state, *pending);
    if (rule == OfferRule::Offer) offer(std::move(*pending));
  });
}

}  // namespace

browser::PageCandidates page_candidates(VaultState& state, std::string_view address) {
  browser::PageCandidates out;
  VaultSnapshot snapshot = state.snapshot();
  if (snapshot.status != VaultStatus::Unlocked) return out;
  out.locked = false;
  // A page asking for candidates (it may do so on every focus, unasked by the user) is no vault
  // activity and must not keep an idle vault open: the snapshot does not re-arm the auto-lock.
  for (const auto& summary : page_logins(std::move(snapshot.items), address)) {
    out.items.push_back(item_summary_json(summary));
  }
  return out;
}

std::optional<std::string> page_fill_value(VaultState& state, std::string_view item_id,
                                           std::string_view field, std::string_view address) {
  const auto item = page_login(state, item_id, address);
  if (!item) return std::nullopt;
  auto revealed = state.reveal(item_id, field);
  if (revealed && *revealed) return std::move(**revealed);
  // A login saved during this unlock has no opened key until the next sync; its user name is in
  // its summary.
  if (field == "username" && item->username) return item->username;
  return std::nullopt;
}

OfferRule page_offer_rule(VaultState& state, const browser::SaveOffer& login) {
  switch (state.snapshot().status) {
    case VaultStatus::Locked:
      return OfferRule::Offer;
    case VaultStatus::Unlocked:
      break;
    case VaultStatus::SignedOut:
      return OfferRule::AskBackend;
    case VaultStatus::NoVault:
    case VaultStatus::NotEnrolled:
    case VaultStatus::Unavailable:
      return OfferRule::NotSetUp;
  }
  const auto host = host_of_url(login.url);
  if (!host) return OfferRule::Offer;
  const auto username = stored_username(login.username);
  const std::string password = browser::trim_white_space(login.password);
  for (const auto& summary : state.matches(*host)) {
    if (summary.username != username) continue;
    auto stored = state.reveal(summary.id, "password");
    if (stored && *stored && **stored == password) return OfferRule::AlreadySaved;
  }
  return OfferRule::Offer;
}

void install_page_vault(App& app) {
  auto vault = std::make_shared<browser::PageVault>();
  vault->candidates = [&app](std::string_view address) {
    auto state = app.try_state<VaultState>();
    return state ? page_candidates(*state, address) : browser::PageCandidates{};
  };
  vault->fill_value = [&app](std::string_view item_id, std::string_view field,
                             std::string_view address) -> std::optional<std::string> {
    auto state = app.try_state<VaultState>();
    if (!state) return std::nullopt;
    return page_fill_value(*state, item_id, field, address);
  };
  vault->consider_offer = consider_offer;
  app.manage(std::move(vault));
}

}  // namespace tov::kofra
