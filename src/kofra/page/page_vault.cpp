#include "kofra/page/page_vault.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "browser/model/web_address.h"
#include "kestrany_id/signin_keyring.h"
#include "kofra/commands/vault_commands.h"
#include "kofra/commands/vault_operations.h"
#include "kofra/index/host_rules.h"
#include "kofra/page/page_site.h"
#include "kofra/vault_state.h"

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

// Decides on a worker: the duplicate check opens stored logins, which never happens on the main
// thread, and reads only the cache, so a page submitting over and over keeps no vault open.
void consider_offer(App& app, browser::SaveOffer login,
                    std::function<void(std::optional<browser::SaveOffer>)> decided) {
  auto state = app.try_state<VaultState>();
  if (!state) {
    decided(std::nullopt);
    return;
  }
  auto keyring = app.try_state<keyring::Keyring>();
  auto pending = std::make_shared<browser::SaveOffer>(std::move(login));
  app.spawn_blocking([state, keyring, pending, decided = std::move(decided)] {
    OfferRule rule = page_offer_rule(*state, *pending);
    if (rule == OfferRule::AskBackend && keyring) {
      // Nothing has asked the backend yet this run: work the state out first. A page's submit
      // is no act of the user's: a locked keyring is read as it stands, never with the
      // desktop's unlock prompt.
      keyring::PromptlessKeyring promptless(*keyring);
      VaultServices services{*state, promptless, stored_session_reader(promptless)};
      (void)refresh_vault_status(services);
      rule = page_offer_rule(*state, *pending);
    }
    if (rule == OfferRule::Offer || rule == OfferRule::Update) {
      pending->update = rule == OfferRule::Update;
      decided(std::move(*pending));
    } else {
      decided(std::nullopt);
    }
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
  const NewLogin wanted{login.title, login.username, login.password, login.url};
  switch (find_saved_login(state, wanted).kind) {
    case SavedLoginKind::SamePassword:
      return OfferRule::AlreadySaved;
    case SavedLoginKind::OtherPassword:
      return OfferRule::Update;
    case SavedLoginKind::None:
      break;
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
