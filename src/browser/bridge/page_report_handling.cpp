/*
 * Turns a report from a page into its effect on the browser: a tab's autofill fields or address, a
 * login chooser, or an offer to save a login. Dispatch goes by the report's type, and each handler
 * first checks that the reporting tab still exists in the window it came from, since a report can
 * outlive its tab. Tab state is changed under the windows lock and announced after it is released.
 * The origin helpers below decide which document a report speaks for, and the script helpers carry
 * a chosen login back into the page.
 */
#include "browser/bridge/page_report_handling.h"

#include <mutex>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include "browser/bridge/login_chooser.h"
#include "browser/model/browser_state.h"
#include "browser/model/tab_json.h"
#include "browser/model/web_address.h"
#include "browser/navigation/page_handlers.h"
#include "browser/page_tools/page_tools_host.h"
#include "browser/tabs/tab_command_operations.h"
#include "store/store.h"

namespace tov::browser {

namespace {

constexpr std::string_view kSaveOfferEvent = "password-save-offer";

// Runs `change` on the tab with the view's label, only in the window the report came from.
template <typename F>
bool with_source_tab(App& app, const ReportSource& source, F&& change) {
  // The lock is held while `change` runs, so `change` only edits the tab and tells by its result
  // whether to announce it; callers emit once this has returned.
  auto windows = app.state<BrowserState>().windows.lock();
  for (auto& window : *windows) {
    if (window.label != source.window_label) continue;
    Tab* tab = find_tab_by_label(window.tabs, source.view_label);
    // A label found in another window does not count: the search ends at the reporting window,
    // with or without the tab.
    return tab ? change(*tab) : false;
  }
  return false;
}

bool autofill_on(App& app) {
  auto store = app.try_state<store::Store>();
  // Without a store the setting counts as on.
  return store ? store->autofill() : true;
}

// Text from pages may hold invalid UTF-8, on which a strict dump would throw; here such bytes
// become the replacement character.
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void apply_autofill(App& app, const ReportSource& source, std::vector<AutofillField> fields) {
  if (!autofill_on(app)) return;
  const bool changed = with_source_tab(app, source, [&](Tab& tab) {
    // An equal list reports no change, so a page repeating its fields causes no tab events.
    if (tab.autofill == fields) return false;
    tab.autofill = std::move(fields);
    return true;
  });
  if (changed) emit_tabs_changed(app, source.window_label);
}

void answer_candidates(App& app, const ReportSource& source, const CandidatesRequest& request) {
  const auto origin = address_origin(source.document);
  if (!origin || !source_tab_exists(app, source)) return;
  // Only the user's own click or Tab key at a field the user can see asks; the page is told
  // nothing back: with no login to offer (the vault locked, or no vault at all) nothing shows.
  if (!may_offer_chooser(app, source, request)) return;
  // The gate stands before this read, so a request it refuses never makes the vault list its
  // logins.
  PageCandidates candidates;
  if (auto vault = app.try_state<PageVault>(); vault && vault->candidates) {
    candidates = vault->candidates(source.document);
  }
  offer_logins(app, source, request, candidates);
}

// The tabs whose submitted login is being decided: one at a time per tab, so a page that
// submits over and over queues no work behind it.
class PendingOffers {
 public:
  // False when the view already has a decision running; each begin that gave true needs one end,
  // or the tab gets no further offers.
  bool begin(const std::string& view_label) {
    std::lock_guard lock(m_mutex);
    return m_views.insert(view_label).second;
  }
  void end(const std::string& view_label) {
    std::lock_guard lock(m_mutex);
    m_views.erase(view_label);
  }

 private:
  std::mutex m_mutex;
  std::set<std::string> m_views;
};

PendingOffers& pending_offers() {
  static PendingOffers pending;
  return pending;
}

void consider_save(App& app, const ReportSource& source, CredentialSubmit submit) {
  auto url = login_address(source.document);
  auto vault = app.try_state<PageVault>();
  // Marking the tab pending comes last in the chain: were it earlier, a later check that failed
  // would return with the mark still set, and nothing would lift it.
  if (!url || !vault || !vault->consider_offer || !autofill_on(app) ||
      !source_tab_exists(app, source) || !pending_offers().begin(source.view_label)) {
    return;
  }
  SaveOffer login{std::move(submit.title), std::move(submit.username), std::move(submit.password),
                  std::move(*url)};
  vault->consider_offer(app, std::move(login),
                        [&app, window = source.window_label,
                         view = source.view_label](std::optional<SaveOffer> offer) {
                          // Lifted before the offer is looked at, so a decision against offering
                          // frees the tab too.
                          pending_offers().end(view);
                          if (!offer) return;
                          Json payload = Json::object();
                          payload["title"] = std::move(offer->title);
                          payload["username"] = std::move(offer->username);
                          payload["password"] = std::move(offer->password);
                          payload["url"] = std::move(offer->url);
                          payload["update"] = offer->update;
                          app.emit_to(window, kSaveOfferEvent, payload);
                        });
}

// A same-document address change of the tab's page: only within the document's origin.
void follow_address(App& app, const ReportSource& source, const std::string& address) {
  const auto from = address_origin(source.document);
  // Another path of the same origin passes; another scheme, host or port, or an address without an
  // origin, is dropped.
  if (!from || address_origin(address) != from || !source_tab_exists(app, source)) return;
  update_tab_url(app, source.view_label, address);
}

}  // namespace

void on_page_report(App& app, const ReportSource& source, PageReport report) {
  // The branch is picked at compile time, so a new report type without one here still compiles and
  // is silently ignored.
  std::visit(
      [&](auto&& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, AutofillReport>) {
          apply_autofill(app, source, std::move(r.fields));
        } else if constexpr (std::is_same_v<R, CandidatesRequest>) {
          answer_candidates(app, source, r);
        } else if constexpr (std::is_same_v<R, CredentialSubmit>) {
          consider_save(app, source, std::move(r));
        } else if constexpr (std::is_same_v<R, AddressReport>) {
          follow_address(app, source, r.address);
        }
        // A link with target "_blank" is opened by the engine's new-window road, which needs no
        // word of the page; the icon the page names is fetched by the native side before the
        // report would reach here.
      },
      std::move(report));
}

void set_tab_favicon(App& app, std::string_view view_label, std::optional<std::string> icon) {
  std::optional<std::string> window_label;
  {
    // The lock ends with this block, before the tabs event goes out; an icon equal to the present
    // one sends none.
    auto windows = app.state<BrowserState>().windows.lock();
    for (auto& window : *windows) {
      Tab* tab = find_tab_by_label(window.tabs, view_label);
      if (!tab) continue;
      if (tab->favicon != icon) {
        tab->favicon = std::move(icon);
        window_label = window.label;
      }
      break;
    }
  }
  if (window_label) emit_tabs_changed(app, *window_label);
}

// A plain text comparison, so `origin` must be spelled as address_origin spells it, without a
// trailing slash.
bool sent_by_shown_document(std::string_view origin, std::string_view address) {
  const auto shown = address_origin(address);
  return shown && *shown == origin;
}

std::optional<std::string> report_document(std::string_view origin, std::string_view shown_address,
                                           std::string_view loading_address) {
  // The shown document wins when both addresses share the origin; the loading one counts only when
  // the shown one does not match.
  if (sent_by_shown_document(origin, shown_address)) return std::string(shown_address);
  if (!loading_address.empty() && sent_by_shown_document(origin, loading_address)) {
    return std::string(loading_address);
  }
  return std::nullopt;
}

std::optional<std::string> address_origin(std::string_view address) {
  auto url = parse_url(address);
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  std::string origin = url->scheme + "://";
  // A host with a colon is an IPv6 literal and needs its brackets back, or the port could not be
  // told apart: ::1 with port 8080 becomes [::1]:8080.
  const bool ipv6 = url->host->find(':') != std::string::npos;
  origin += ipv6 ? "[" + *url->host + "]" : *url->host;
  if (url->port != -1) origin += ":" + std::to_string(url->port);
  return origin;
}

std::optional<std::string> login_address(std::string_view address) {
  auto url = parse_url(address);
  auto origin = address_origin(address);
  if (!url || !origin || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  // Built from origin and path alone; an empty path becomes "/", so both spellings of a site's
  // root give one address.
  return *origin + (url->path.empty() ? "/" : url->path);
}

bool source_tab_exists(App& app, const ReportSource& source) {
  return with_source_tab(app, source, [](Tab&) { return true; });
}

void run_in_bridge_world(App& app, std::string_view view_label, std::string script) {
  auto tools = app.try_state<PageToolsHost>();
  if (!tools) return;
  // The script's answer is dropped; write_login in the chooser calls evaluate itself because it
  // needs it.
  tools->evaluate(view_label, std::move(script), [](std::optional<std::string>) {});
}

std::string fill_script(std::uint32_t ask, const std::optional<std::string>& username,
                        const std::optional<std::string>& password, std::string_view origin) {
  // No value becomes null, which differs from an empty text, written as "".
  const auto value = [](const std::optional<std::string>& text) {
    return text ? json_text(Json(*text)) : std::string("null");
  };
  // The origin is compared inside the page, when the script runs, because the view may have
  // navigated since the login was chosen. JSON quoting keeps quotes and backslashes in a password
  // within its literal. Each way out yields a boolean, an exception included, so write_login can
  // take "true" as the one sign of success.
  return "(function(){try{if(location.origin!==" + json_text(Json(std::string(origin))) +
         ")return false;if(typeof window.__tovrelinFill!=='function')return false;"
         "return window.__tovrelinFill(" +
         std::to_string(ask) + "," + value(username) + "," + value(password) +
         ")===true;}catch(e){return false;}})()";
}

}  // namespace tov::browser
