#pragma once

// The vault as the page bridge reaches it: the logins of a page's site for the autofill popover,
// one field of a chosen login for a fill, and whether a submitted login is worth offering to
// save. Only summaries ever leave for the page; a field's value only for a fill of a login that
// belongs to the shown page's site while the vault is open.

#include <optional>
#include <string>
#include <string_view>

#include "browser/bridge/page_report_handling.h"
#include "core/app.h"
#include "kofra/vault_state.h"

namespace tov::kofra {

// The summaries of the logins the page at the address may be filled with (page_site.h), best
// first, and the locked flag (set for every state but unlocked).
browser::PageCandidates page_candidates(VaultState& state, std::string_view address);

// The field of the item, when the vault is unlocked and the item may fill the page at the
// address (page_site.h). Counts as vault activity.
std::optional<std::string> page_fill_value(VaultState& state, std::string_view item_id,
                                           std::string_view field, std::string_view address);

enum class OfferRule : std::uint8_t { Offer, Update, AlreadySaved, NotSetUp, AskBackend };

// Whether a submitted login is offered, from what the vault knows in memory: no vault on this
// device gives no offer; a login held under that user name for that address with that password
// (saved in this run too) is already saved; one held with another password is offered as an
// update of that password; a state not yet worked out from the backend asks it first. Opens
// stored logins: never on the main thread. Not vault activity.
OfferRule page_offer_rule(VaultState& state, const browser::SaveOffer& login);

// Makes the vault reachable from the page bridge (managed `browser::PageVault`). Start-up, once,
// after the vault state is managed.
void install_page_vault(App& app);

}  // namespace tov::kofra
