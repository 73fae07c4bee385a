#include "browser/bridge/login_chooser.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "browser/bridge/fill_proof.h"
#include "browser/menus/context_menus.h"
#include "browser/model/browser_state.h"
#include "browser/page_tools/page_tools_host.h"

namespace tov::browser {

namespace {

constexpr std::string_view kDash = " \u2014 ";

std::string text_of(const Json& item, std::string_view key) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// "<menu>-<index>", both whole decimal numbers.
bool read_entry(std::string_view text, std::uint64_t& menu, std::size_t& index) {
  const char* const last = text.data() + text.size();
  const auto [dash, menu_error] = std::from_chars(text.data(), last, menu);
  if (menu_error != std::errc() || dash == last || *dash != '-') return false;
  const auto [end, index_error] = std::from_chars(dash + 1, last, index);
  return index_error == std::errc() && end == last && end != dash + 1;
}

void tell_login_not_filled(App& app, const std::string& window, const std::string& origin,
                           std::string_view why) {
  print_line("tovrelin: the login was not filled: " + std::string(why));
  Json payload = Json::object();
  payload["site"] = origin;
  payload["written"] = false;
  app.emit_to(window, kLoginNotFilledEvent, payload);
}

void tell_login_hidden(App& app, const std::string& window, const std::string& origin) {
  print_line("tovrelin: the login was written, but the page does not show it");
  Json payload = Json::object();
  payload["site"] = origin;
  payload["written"] = true;
  app.emit_to(window, kLoginNotFilledEvent, payload);
}

enum class Written : std::uint8_t { Yes, No, ViewGone };

// Runs the fill script in the bridge's world; `done` hears once whether the login was written,
// or that the view gave no answer (it went away meanwhile).
void write_login(App& app, const std::string& view, std::string script,
                 std::function<void(Written)> done) {
  auto tools = app.try_state<PageToolsHost>();
  if (!tools) return done(Written::ViewGone);
  auto answer = std::make_shared<std::function<void(Written)>>(std::move(done));
  const bool posted = tools->evaluate(view, std::move(script), [answer](std::optional<std::string> text) {
    if (!*answer) return;
    std::exchange(*answer, nullptr)(!text ? Written::ViewGone : *text == "true" ? Written::Yes : Written::No);
  });
  if (!posted && *answer) std::exchange(*answer, nullptr)(Written::ViewGone);
}

}  // namespace

std::vector<MenuItem> login_menu_items(std::uint64_t menu, const Json& candidates) {
  std::vector<MenuItem> items;
  if (!candidates.is_array()) return items;
  const std::string prefix = std::string(kLoginItemPrefix) + std::to_string(menu) + "-";
  for (const auto& candidate : candidates) {
    if (items.size() == kMaxChooserLogins) break;
    std::string title = text_of(candidate, "title");
    if (title.empty()) title = "Untitled";
    const std::string username = text_of(candidate, "username");
    std::string label = username.empty() ? title : username + std::string(kDash) + title;
    items.push_back({prefix + std::to_string(items.size()), std::move(label)});
  }
  return items;
}

bool may_offer_chooser(App& app, const ReportSource& source, const CandidatesRequest& request) {
  if (!request.choose) return false;
  return app.state<BrowserState>().chooser_gate.with(
      [&](ChooserGate& gate) { return gate.admit(source.view_label, request.ask, request.box); });
}

void offer_logins(App& app, const ReportSource& source, const CandidatesRequest& request,
                  const PageCandidates& candidates) {
  if (!request.choose || candidates.locked || !candidates.items.is_array() ||
      candidates.items.empty() || (!request.username_field && !request.password_field)) {
    return;
  }
  auto menus = app.try_state<MenuHost>();
  if (!menus) return;
  static std::atomic<std::uint64_t> menus_offered{0};
  const std::uint64_t menu = ++menus_offered;
  LoginChoice choice{menu,        source.window_label,    source.view_label,      source.document,
                     request.ask, request.username_field, request.password_field, {}};
  for (const auto& item : candidates.items) {
    if (choice.item_ids.size() == kMaxChooserLogins) break;
    choice.item_ids.push_back(text_of(item, "id"));
  }
  std::vector<MenuItem> items = login_menu_items(menu, candidates.items);
  const std::uint64_t shown_menu = choice.menu;
  auto& login_choice = app.state<BrowserState>().login_choice;
  login_choice.with([&](std::optional<LoginChoice>& shown) { shown = std::move(choice); });
  if (auto shown = menus->popup_menu_at(source.window_label, source.view_label, request.box, items,
                                        MenuArming::AfterAMoment,
                                        window_theme(app, source.window_label), request.asked_ms);
      !shown) {
    login_choice.with([&](std::optional<LoginChoice>& stored) {
      if (stored && stored->menu == shown_menu) stored.reset();
    });
    print_line("tovrelin: could not offer the saved logins: " + shown.message());
  }
}

bool on_login_chosen(App& app, std::string_view item_id) {
  if (!item_id.starts_with(kLoginItemPrefix)) return false;
  // The entry must be one of the chooser shown last: a menu left over from an earlier offer (of
  // this view or another) names another number.
  std::uint64_t menu = 0;
  std::size_t index = 0;
  if (!read_entry(item_id.substr(kLoginItemPrefix.size()), menu, index)) return true;
  // Taken out once: an entry delivered twice, or a stray event, fills nothing.
  const std::optional<LoginChoice> choice = app.state<BrowserState>().login_choice.with(
      [&](std::optional<LoginChoice>& shown) -> std::optional<LoginChoice> {
        if (!shown || shown->menu != menu) return std::nullopt;
        return std::exchange(shown, std::nullopt);
      });
  if (!choice || index >= choice->item_ids.size()) return true;
  // From here on the user has chosen a login: whatever keeps it from being written, the window
  // says so.
  const auto origin = address_origin(choice->document).value_or(choice->document);
  const auto refuse = [&app, window = choice->window_label, origin](std::string_view why) {
    tell_login_not_filled(app, window, origin, why);
  };
  const ReportSource source{choice->window_label, choice->view_label, choice->document};
  auto vault = app.try_state<PageVault>();
  if (!address_origin(choice->document) || !source_tab_exists(app, source)) {
    refuse("the page is gone");
    return true;
  }
  if (!vault || !vault->fill_value) {
    refuse("the vault is not open");
    return true;
  }
  // The vault checks the login against the document the chooser was offered for; the fill
  // itself acts only while the view still shows a document of its origin.
  const std::string& item = choice->item_ids[index];
  std::optional<std::string> username;
  std::optional<std::string> password;
  if (choice->username_field) username = vault->fill_value(item, "username", choice->document);
  if (choice->password_field) password = vault->fill_value(item, "password", choice->document);
  // The whole login or none: a field of the login the vault has no value for fills nothing.
  if ((choice->username_field && !username) || (choice->password_field && !password) ||
      (!username && !password)) {
    refuse("the vault has no value for a field of this login");
    return true;
  }
  // Nothing of the login is written before the engine has shown text written into every one of
  // its fields at their places; where it does not, the page gets none of it, and the user is
  // told.
  prove_login_shows(
      app, choice->view_label, choice->ask,
      LoginFields{choice->username_field, choice->password_field},
      [&app, window = choice->window_label, view = choice->view_label, ask = choice->ask,
       username = std::move(username), password = std::move(password), origin,
       refuse](FillProof proof, std::shared_ptr<const ProvenLogin> proven) {
        if (proof != FillProof::Shown) {
          // The fields get their own text back.
          run_in_bridge_world(app, view, fill_script(ask, std::nullopt, std::nullopt, origin));
          return refuse("its fields do not show what is written into them");
        }
        write_login(app, view, fill_script(ask, username, password, origin),
                    [&app, window, view, ask, origin, refuse, proven](Written written) {
                      // A view that went away meanwhile has no page to tell of it.
                      if (written == Written::ViewGone) {
                        return print_line("tovrelin: the login was not filled: the page is gone");
                      }
                      if (written == Written::No) {
                        return refuse("the page no longer has the login's fields");
                      }
                      // Written: once the page has taken it, it must still show where the proof
                      // saw it, or the user is told what the page does with it.
                      look_at_written_login(app, view, ask, proven,
                                            [&app, window, origin](LoginLook look) {
                                              if (look == LoginLook::Hidden) {
                                                tell_login_hidden(app, window, origin);
                                              }
                                            });
                    });
      });
  return true;
}

}  // namespace tov::browser
