/*
 * Takes a sign-in callback address through to a token exchange or a failure event. Both entry
 * points start a task that runs handle_signin_callback in a form that can park and start over.
 * That function drops other addresses, for page roads also callbacks nobody waits for, then parses
 * the query, matches it with the pending login in the keyring and spawns the exchange with the
 * stored verifier. The road decides two things along the way: whether the keyring may prompt and
 * whether the main window is raised.
 */
#include "kestrany_id/signin_callback.h"

#include "browser/model/web_address.h"
#include "browser/navigation/signin_address.h"
#include "core/parking.h"
#include "core/shell.h"
#include "kestrany_id/blocking.h"
#include "kestrany_id/signin_keyring.h"
#include "kestrany_id/token_exchange.h"

namespace tov::kestrany_id {
namespace {

bool main_window_exists(App& app) {
  Shell* shell = app.shell();
  if (!shell) return false;
  return app.run_main_sync([shell] { return shell->has_window("main"); });
}

void bring_main_forward(App& app) {
  Shell* shell = app.shell();
  if (!shell) return;
  app.post_main([shell] { shell->show_window("main"); });
  app.post_main([shell] { shell->focus_window("main"); });
}

}  // namespace

Json signin_result(bool success, const std::string* message) {
  Json payload = Json::object();
  payload["success"] = success;
  payload["message"] = message ? Json(*message) : Json(nullptr);
  return payload;
}

// The event goes out even without a main window; only the raising depends on one.
// report_signin_success differs: without `main` it emits nothing.
void report_signin_result(App& app, const std::string& failure, RaiseMain raise) {
  app.emit(kAuthResultEvent, signin_result(false, &failure));
  if (raise == RaiseMain::Yes && main_window_exists(app)) bring_main_forward(app);
}

void report_signin_success(App& app) {
  if (!main_window_exists(app)) return;
  app.emit(kAuthResultEvent, signin_result(true, nullptr));
  bring_main_forward(app);
}

std::variant<std::map<std::string, std::string>, AmbiguousQuery> callback_parameters(
    std::string_view query) {
  std::map<std::string, std::string> parameters;
  std::size_t at = 0;
  // `<=` lets the last pass start at the end, where it finds an empty piece and skips it. For
  // "code=a&state=b" (14 characters) the pieces end at 6 and 14, then `at` is 15 and the loop
  // stops.
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(at, end - at);
    at = end + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    // Without '=', `eq` is npos and substr takes the whole piece, so "code" becomes a name with an
    // empty value. Names are decoded before they are compared, so two spellings of one name count
    // as the same.
    std::string name = browser::form_decode(piece.substr(0, eq));
    std::string value = browser::form_decode(eq == std::string_view::npos ? std::string_view()
                                                                          : piece.substr(eq + 1));
    if (!parameters.emplace(std::move(name), std::move(value)).second) return AmbiguousQuery{};
  }
  return parameters;
}

void handle_deep_link_url(App& app, const std::string& url) {
  handle_page_callback(app, url, CallbackRoad::Desktop);
}

void handle_page_callback(App& app, const std::string& url, CallbackRoad road) {
  // Meeting the keyring's unlock prompt, the handling parks and starts over once it is answered.
  const auto repost = [&app](std::function<void()> again) { app.spawn_task(std::move(again)); };
  repost([&app, url, road, repost] {
    run_parkable([&app, url, road] { handle_signin_callback(app, url, road); }, repost);
  });
}

void handle_signin_callback(App& app, const std::string& address, CallbackRoad road) {
  auto url = browser::parse_url(address);
  if (!url || !browser::is_signin_callback(*url)) return;

  // No page alone raises the keyring's unlock prompt: a page's own navigation reads the keyring
  // only as it stands.
  auto& shared_keyring = app.state<keyring::Keyring>();
  keyring::PromptlessKeyring promptless(shared_keyring);
  const auto prompting =
      road == CallbackRoad::PageOnItsOwn ? keyring::Prompting::Never : keyring::Prompting::Allowed;
  keyring::Keyring& keyring = prompting == keyring::Prompting::Never ? promptless : shared_keyring;
  if (road != CallbackRoad::Desktop) {
    // Any page can navigate to the callback address: with no sign-in waiting it is no answer
    // to anything, and is dropped without a word.
    auto waiting = run_blocking(app, [&keyring, now = unix_now_secs(), prompting] {
      return pending_login_waiting(keyring, now, prompting);
    });
    // A parked attempt ends silently, because the handling starts over once the prompt is
    // answered.
    if (current_task_parked() || !waiting || !*waiting) return;
  }
  const RaiseMain raise = road == CallbackRoad::PageOnItsOwn ? RaiseMain::No : RaiseMain::Yes;
  const auto report = [&](const std::string& text) { report_signin_result(app, text, raise); };

  // Parsed before the pending login is touched, so an ambiguous response leaves it stored.
  auto parsed = callback_parameters(url->query.value_or(""));
  if (std::holds_alternative<AmbiguousQuery>(parsed)) {
    report("Kestrany ID returned an ambiguous sign-in response. Please try again.");
    return;
  }
  const auto& parameters = std::get<0>(parsed);
  const auto find = [&](const char* name) -> const std::string* {
    auto it = parameters.find(name);
    return it == parameters.end() ? nullptr : &it->second;
  };
  const std::string* state = find("state");
  const std::string* error = find("error");
  // A missing state becomes an empty string, which states_match refuses, so such a callback ends
  // as an invalid response.
  const std::string returned_state = state ? *state : std::string();
  // An error response must still match the state, but leaves the pending login in the keyring; any
  // other response uses it up.
  const bool keep = error != nullptr;

  const auto now = unix_now_secs();
  auto consumed = run_blocking(app, [&keyring, returned_state, keep, now] {
    return consume_pending_login(keyring, returned_state, keep, now);
  });
  // Must come before the result is looked at: otherwise an attempt that will be repeated would
  // also report a failure.
  if (current_task_parked()) return;
  if (!consumed) {
    report("Could not read secure sign-in state.");
    return;
  }
  if (!*consumed) {
    report(consumed->message());
    return;
  }
  if (error) {
    report(*error == "access_denied" ? "Sign-in was cancelled. You can try again when ready."
                                     : "Kestrany ID could not complete sign-in. Please try again.");
    return;
  }
  const std::string* code = find("code");
  if (!code || code->empty()) {
    report("Kestrany ID did not return an authorization code. Please try again.");
    return;
  }
  std::string verifier = (*consumed)->verifier;
  // The task outlives this frame, so it gets copies of the code and verifier, and `prompting`
  // instead of `keyring`, which may refer to the local `promptless`.
  app.spawn_task([&app, code = *code, verifier = std::move(verifier), prompting] {
    exchange_signin_code(app, code, verifier, prompting);
  });
}

}  // namespace tov::kestrany_id
