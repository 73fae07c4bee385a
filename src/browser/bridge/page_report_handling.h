#pragma once

// What the browser does with the page bridge's reports (page_reports.h) once the native side has
// taken them from a tab's own content view and its top document: the tab's autofill fields, the
// vault's logins for a focused field (offered in the browser's own chooser, login_chooser.h),
// and the offer to save a submitted login.
// The tab's icon is the one the page names (its icon report): the native side fetches it off
// the main thread, bounded and made small, and hands the result in with `set_tab_favicon`.
//
// The vault is reached through the managed `PageVault`, which the vault fills at start-up; a
// browser without it offers nothing. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "browser/bridge/page_reports.h"
#include "core/app.h"

namespace tov::browser {

// Where a report came from: the tab's content view and the address of its top document as it
// was shown when the report arrived (never an address the page names itself).
struct ReportSource {
  std::string window_label;
  std::string view_label;
  std::string document;
};

// The vault's logins of a site, as item summaries (never a password), and whether the vault is
// locked (or not open for any other reason).
struct PageCandidates {
  Json items = Json::array();
  bool locked = true;
};

// A submitted login the browser may offer to save. Held in memory only. `update`: saving it
// replaces the password the vault holds for that user name there.
struct SaveOffer {
  std::string title;
  std::string username;
  std::string password;
  std::string url;
  bool update = false;
};

struct PageVault {
  // The logins matching the site of the address.
  std::function<PageCandidates(std::string_view address)> candidates;
  // One field of an item, only while the vault is open and the item belongs to the site of the
  // address; counts as vault activity.
  std::function<std::optional<std::string>(std::string_view item_id, std::string_view field,
                                           std::string_view address)>
      fill_value;
  // Decides off the main thread whether the login is worth offering, without counting as vault
  // activity; calls `decided` exactly once (from any thread) with the offer, or none.
  std::function<void(App& app, SaveOffer login,
                     std::function<void(std::optional<SaveOffer>)> decided)>
      consider_offer;
};

// Whether a report sent by a document of `origin` (as the bridge read it) comes from the
// document at `address`.
bool sent_by_shown_document(std::string_view origin, std::string_view address);

// The address of the document a report of `origin` speaks for: the shown one, or the one being
// loaded (`loading_address`, empty when none), whose first reports may come before its commit is
// seen. None for a report of any other document, such as the page the view has just left.
std::optional<std::string> report_document(std::string_view origin, std::string_view shown_address,
                                           std::string_view loading_address);

// Applies one report. Reports of a tab that is no longer there, or of a window other than the
// one that holds the view's tab, change nothing.
void on_page_report(App& app, const ReportSource& source, PageReport report);

// The tab's icon as a small `data:` image, or none; emits "tabs-changed" when it changed.
void set_tab_favicon(App& app, std::string_view view_label, std::optional<std::string> icon);

// ---- The pieces, for tests ------------------------------------------------------------------

// The origin of an address as a page's `location.origin` spells it; none without a host.
std::optional<std::string> address_origin(std::string_view address);
// The address a login is saved under: scheme, host, port and path; no user, query or fragment.
std::optional<std::string> login_address(std::string_view address);
// The script that fills the login fields the bridge found for its request `ask`, guarded
// likewise; a field without a value is left as it is.
std::string fill_script(std::uint32_t ask, const std::optional<std::string>& username,
                        const std::optional<std::string>& password, std::string_view origin);
// Runs a script in the bridge's world of the view; its answer is not awaited.
void run_in_bridge_world(App& app, std::string_view view_label, std::string script);
// Whether the window still holds the tab of the view.
bool source_tab_exists(App& app, const ReportSource& source);

}  // namespace tov::browser
