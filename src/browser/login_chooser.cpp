/*
 * Offers saved logins in a popup menu at a page's field and fills in the one chosen. offer_logins
 * stores a LoginChoice in the browser state and pops up the menu; on_login_chosen later takes that
 * choice out, reads the entry's position from its menu id, asks the vault for the values and runs
 * the fill script in the view. The position is the only link between the two, so menu entries and
 * stored ids must come from the same candidates in the same order.
 */
#include "browser/login_chooser.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "browser/browser_state.h"
#include "browser/context_menus.h"

namespace tov::browser {

namespace {

constexpr std::string_view kDash = " \u2014 ";

// A missing key or a value that is not a string gives an empty string instead of an exception, so
// a malformed candidate still takes its place in the list.
std::string text_of(const Json& item, std::string_view key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

std::vector<MenuItem> login_menu_items(const Json& candidates) {
  std::vector<MenuItem> items;
  if (!candidates.is_array()) return items;
  for (const auto& candidate : candidates) {
    if (items.size() == kMaxChooserLogins) break;
    std::string title = text_of(candidate, "title");
    if (title.empty()) title = "Untitled";
    const std::string username = text_of(candidate, "username");
    // With username "ann" and title "Mail" the label is "ann", the dash, then "Mail"; without a
    // username it is "Mail" alone.
    std::string label = username.empty() ? title : username + std::string(kDash) + title;
    // The size before the push is the entry's position: the first id ends in 0, the second in 1.
    items.push_back(
        {std::string(kLoginItemPrefix) + std::to_string(items.size()), std::move(label)});
  }
  return items;
}

void offer_logins(App& app, const ReportSource& source, const CandidatesRequest& request,
                  const PageCandidates& candidates) {
  if (!request.choose || candidates.locked || !candidates.items.is_array() ||
      candidates.items.empty() || (!request.username_field && !request.password_field)) {
    return;
  }
  auto menus = app.try_state<MenuHost>();
  if (!menus) return;
  LoginChoice choice{source.window_label,
                     source.view_label,
                     source.document,
                     request.ask,
                     request.username_field,
                     request.password_field,
                     {}};
  // Same cap as login_menu_items, and no candidate is skipped even when its id is empty; skipping
  // one here would make later entries fill the wrong login.
  for (const auto& item : candidates.items) {
    if (choice.item_ids.size() == kMaxChooserLogins) break;
    choice.item_ids.push_back(text_of(item, "id"));
  }
  const std::vector<MenuItem> items = login_menu_items(candidates.items);
  // Stored before the menu is shown, so that a choice finds it; it replaces whatever an earlier
  // offer left.
  app.state<BrowserState>().login_choice.with(
      [&](std::optional<LoginChoice>& shown) { shown = std::move(choice); });
  if (auto shown =
          menus->popup_menu_at(source.window_label, source.view_label, request.box, items,
                               MenuArming::AfterAMoment, window_theme(app, source.window_label));
      !shown) {
    print_line("tovrelin: could not offer the saved logins: " + shown.message());
  }
}

// False means only that the id lacks this menu's prefix; true means it was this menu's, even when
// nothing gets filled.
bool on_login_chosen(App& app, std::string_view item_id) {
  if (!item_id.starts_with(kLoginItemPrefix)) return false;
  // Taken out once: an entry delivered twice, or a stray event, fills nothing.
  const std::optional<LoginChoice> choice = app.state<BrowserState>().login_choice.with(
      [](std::optional<LoginChoice>& shown) { return std::exchange(shown, std::nullopt); });
  if (!choice) return true;
  const std::string_view digits = item_id.substr(kLoginItemPrefix.size());
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // The whole rest of the id must be a number within the stored list: an empty rest, "3x", or 5
  // when three logins were offered fills nothing.
  if (error != std::errc() || end != digits.data() + digits.size() ||
      index >= choice->item_ids.size()) {
    return true;
  }
  const ReportSource source{choice->window_label, choice->view_label, choice->document};
  const auto origin = address_origin(choice->document);
  auto vault = app.try_state<PageVault>();
  // The tab can have gone while the menu was open, so it is looked up again before any value is
  // asked for.
  if (!origin || !vault || !vault->fill_value || !source_tab_exists(app, source)) return true;
  // The vault checks the login against the document the chooser was offered for; the fill
  // itself acts only while the view still shows a document of its origin.
  const std::string& item = choice->item_ids[index];
  std::optional<std::string> username;
  std::optional<std::string> password;
  // A value is asked for only if the request named its field; when just one of the two comes back,
  // that one is still filled.
  if (choice->username_field) username = vault->fill_value(item, "username", choice->document);
  if (choice->password_field) password = vault->fill_value(item, "password", choice->document);
  if (!username && !password) return true;
  run_in_bridge_world(app, choice->view_label,
                      fill_script(choice->ask, username, password, *origin));
  return true;
}

}  // namespace tov::browser
