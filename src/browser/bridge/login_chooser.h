#pragma once

// The login chooser: the vault's logins for a page's login field, offered in a native popup at the
// field, a surface the page can neither draw on, restyle nor cover. Only the user's choice there
// fills, and only into the login fields the page bridge found for that field's request; the
// page's own document (the in-page popover included) can hand out no password. Main thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "browser/bridge/page_report_handling.h"
#include "browser/common/menu_host.h"
#include "core/app.h"

namespace tov::browser {

// Entry ids of the chooser: the prefix, the chooser's number, a "-" and the entry's place in the
// list.
inline constexpr std::string_view kLoginItemPrefix = "login-fill-";

// Sent to the window when a chosen login was not filled (its fields do not show what is written
// into them, the vault has no value for one of them, the page no longer has them), or when it was
// written but the page no longer shows it; {site: the page's origin, written: whether the login
// was written}.
inline constexpr std::string_view kLoginNotFilledEvent = "login-not-filled";

// The most logins the chooser lists.
inline constexpr std::size_t kMaxChooserLogins = 8;

// The entries of the chooser numbered `menu` for the candidates (item summaries), best first: the
// user name and the login's title, as plain text.
std::vector<MenuItem> login_menu_items(std::uint64_t menu, const Json& candidates);

// Whether the request may open the chooser: the user's own click or Tab key brought it, once,
// to a field large enough to be seen (common/chooser_gate.h).
bool may_offer_chooser(App& app, const ReportSource& source, const CandidatesRequest& request);

// Offers the candidates in the chooser at the request's field, when the user's own gesture
// brought the request to a field the page bridge finds in sight, the vault is open, the site has
// logins and the form has a login field. A chooser that cannot be shown leaves no choice behind.
void offer_logins(App& app, const ReportSource& source, const CandidatesRequest& request,
                  const PageCandidates& candidates);

// The user chose the chooser's entry `item_id`: fills the chosen login, once, into all the login
// fields of the request or none, and only once the engine has shown text written into each of
// them at its place (fill_proof.h); a choice that writes nothing is told to the window and
// logged, and so is a login written that the page then does not show. False for an id that is
// not the chooser's.
bool on_login_chosen(App& app, std::string_view item_id);

}  // namespace tov::browser
