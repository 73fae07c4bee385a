/*
 * Turns a split-view request into a changed window record and a plan of what to show and hide.
 * `apply_split_request` touches no web view itself: the caller acts on the returned `SplitPlan`.
 * The plan holds copies of labels and addresses, so it stays valid once the window's tabs change.
 */
#include "browser/tabs/split_view.h"

#include "browser/model/web_address.h"

namespace tov::browser {

std::optional<std::string> web_page_address(const Tab& tab) {
  const auto* web = std::get_if<WebTarget>(&tab.target);
  if (!web) return std::nullopt;
  return parse_absolute_url(web->url);
}

namespace {

const Tab* tab_with_id(const BrowserWindow& window, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& tab : window.tabs) {
    if (tab.id == *id) return &tab;
  }
  return nullptr;
}

constexpr std::string_view kNeedsWebPage = "split view requires a web page in the active tab";

}  // namespace

Result<SplitPlan> apply_split_request(BrowserWindow& window,
                                      const std::optional<std::string>& requested) {
  SplitPlan plan;
  // Leaving when split view is already off gives an empty plan, so repeating the request is
  // harmless.
  if (!requested) {
    if (window.split_view) {
      window.split_view = false;
      window.split_partner.reset();
      for (const auto& tab : window.tabs) {
        // With A active among A, B and C, the plan hides B and C; with no active tab it hides all
        // three.
        if (!window.active_tab || tab.id != *window.active_tab) plan.hide.push_back(tab.label);
      }
    }
    return plan;
  }
  if (!window.active_tab) return make_error("no active tab");
  const Tab* active = tab_with_id(window, window.active_tab);

  if (requested->empty()) {
    if (!active) return make_error("active tab is unavailable");
    auto address = web_page_address(*active);
    if (!address) return make_error(std::string(kNeedsWebPage));
    window.split_view = true;
    // Entering afresh forgets an earlier partner, so only the left pane is shown.
    window.split_partner.reset();
    plan.show.push_back({active->label, std::move(*address)});
    plan.split = true;
    return plan;
  }

  if (*requested == *window.active_tab) return make_error("choose a different tab for split view");
  std::optional<std::string> active_address = active ? web_page_address(*active) : std::nullopt;
  if (!active_address) return make_error(std::string(kNeedsWebPage));
  const Tab* partner = tab_with_id(window, requested);
  std::optional<std::string> partner_address = partner ? web_page_address(*partner) : std::nullopt;
  if (!partner_address) return make_error("choose an open web tab for split view");

  // Written only after both tabs have passed their checks, which is what keeps a failed request
  // from half changing the record.
  window.split_partner = *requested;
  window.split_view = true;
  plan.show.push_back({active->label, std::move(*active_address)});
  plan.show.push_back({partner->label, std::move(*partner_address)});
  plan.split = true;
  return plan;
}

}  // namespace tov::browser
