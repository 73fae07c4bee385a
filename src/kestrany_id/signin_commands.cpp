/*
 * Carries out the account commands and registers them by name. begin_login makes a verifier and a
 * state, stores both in the keyring with the start time, and only then opens the login page, whose
 * callback is later checked against that entry. Keyring and tab steps go through run_blocking,
 * except in account_status, which reads on its own task. Results come in two layers, whether the
 * step ended at all and what it answered, and success is JSON null except for account_status.
 */
#include "kestrany_id/signin_commands.h"

#include "base/build_config.h"
#include "browser/model/gate.h"
#include "browser/tabs/tab_command_operations.h"
#include "core/args.h"
#include "core/parking.h"
#include "kestrany_id/account_status.h"
#include "kestrany_id/blocking.h"
#include "kestrany_id/pkce.h"
#include "kestrany_id/signin_keyring.h"

namespace tov::kestrany_id {
namespace {

keyring::Keyring& keyring_of(const Call& call) {
  return call.app.state<keyring::Keyring>();
}

Result<std::string> caller_window(const Call& call) {
  if (call.caller.window_label.empty()) return make_error("the calling web view has no window");
  return call.caller.window_label;
}

// The answer of a command whose blocking step gives a Status.
CommandResult answer_of(const std::optional<Status>& done, const char* ended_without_result) {
  // An empty optional means the step gave no Status at all, so the caller's fixed text is used; a
  // failed Status keeps its own error.
  if (!done) return make_error(ended_without_result);
  if (!*done) return done->error();
  return Json(nullptr);
}

// The session goes first. If that fails, the pending login is left alone and the user is still
// signed in; if only the second step fails, the message says the sign-out itself was done.
Status sign_out_blocking(keyring::Keyring& keyring) {
  auto removed = keyring::remove_if_present(keyring, signin_service(), kSessionAccount);
  if (!removed) {
    return make_error(keyring_failure_text(
        removed.error(),
        "Could not remove the Kestrany ID session from the system credential store: "));
  }
  if (auto cleared = clear_pending_login(keyring); !cleared) {
    return make_error("Signed out, but could not clear pending sign-in state: " +
                      cleared.message());
  }
  return ok_status();
}

}  // namespace

Status forget_declined_unlock_on_retry(const Call& call, keyring::Keyring& keyring) {
  // An absent `retry` is no error and changes nothing. A `retry` that is present but cannot be
  // read as a flag fails the command, and false keeps the remembered decline.
  if (!call.args.is_object() || !call.args.contains("retry")) return ok_status();
  auto retry = Args(call).flag("retry");
  if (!retry) return retry.error();
  if (*retry) keyring.forget_declined_unlock();
  return ok_status();
}

Status open_signin_tab(App& app, const std::string& window_label, const std::string& address) {
  auto tab = browser::create_tab_in_window(app, window_label, address);
  if (!tab) return tab.error();
  return ok_status();
}

CommandResult begin_login(const Call& call, const TabOpener& open_tab) {
  auto window = caller_window(call);
  if (!window) return window.error();
  App& app = call.app;

  // The two tokens take different ways: the verifier goes into the keyring and reaches the address
  // only as its challenge, while the state goes into both, so that the callback can be matched
  // with the entry.
  auto verifier = random_token();
  if (!verifier) return make_error("Could not create secure sign-in parameters.");
  auto state = random_token();
  if (!state) return make_error("Could not create secure sign-in parameters.");
  const std::string challenge = code_challenge(*verifier);
  auto origin = identity_origin();
  if (!origin) return make_error("Kestrany ID login URL is invalid");
  const std::string address = login_address(*origin, config::app_id(), challenge, *state);
  // The start time is what the entry's lifetime is measured from, so without a clock no sign-in is
  // begun.
  auto now = unix_now_secs();
  if (!now) return make_error("System clock is not available.");
  const std::string pending = pending_login_json({*verifier, *state, *now});

  auto& keyring = keyring_of(call);
  // A new sign-in is the user's act: a declined unlock prompt may be raised again.
  keyring.forget_declined_unlock();
  // Saved before the tab opens: a callback that found no entry would be dropped or reported as
  // expired.
  auto saved =
      run_blocking(app, [&keyring, pending] { return save_pending_login(keyring, pending); });
  // Parking is tested before the result, so an attempt that met the unlock prompt ends here and
  // opens no tab.
  if (current_task_parked()) return make_error("Could not securely prepare sign-in.");
  if (!saved) return make_error("Could not securely prepare sign-in.");
  if (!*saved) return saved->error();

  auto opened = run_blocking(
      app, [&app, &open_tab, label = *window, address] { return open_tab(app, label, address); });
  if (!opened) return make_error("Could not open Kestrany ID in Tovrelin.");
  // No login page opened, so nothing will answer this entry and it is cleared. The outcome of the
  // clearing is ignored; the user is told why the tab failed.
  if (!*opened) {
    (void)run_blocking(app, [&keyring] { return clear_pending_login(keyring); });
    return make_error("Could not open Kestrany ID in a Tovrelin tab: " + opened->message());
  }
  return Json(nullptr);
}

CommandResult open_kestrany_id_home(const Call& call, const TabOpener& open_tab) {
  auto window = caller_window(call);
  if (!window) return window.error();
  if (auto gate = require_own_interface(call); !gate) return gate.error();
  auto origin = identity_origin();
  if (!origin) return make_error("Could not open Kestrany ID in Tovrelin.");
  App& app = call.app;
  auto opened =
      run_blocking(app, [&app, &open_tab, label = *window, address = *origin + "/id/home"] {
        return open_tab(app, label, address);
      });
  return answer_of(opened, "Could not open Kestrany ID in Tovrelin.");
}

// Forgetting an earlier decline first lets a locked keyring prompt again, since signing out is the
// user's own act.
CommandResult sign_out(const Call& call) {
  if (auto gate = require_own_interface(call); !gate) return gate.error();
  auto& keyring = keyring_of(call);
  keyring.forget_declined_unlock();
  auto done = run_blocking(call.app, [&keyring] { return sign_out_blocking(keyring); });
  return answer_of(done, "Could not sign out of Kestrany ID.");
}

// Removes the pending login alone: a stored session stays, and so does a remembered decline of the
// unlock prompt.
CommandResult cancel_login(const Call& call) {
  auto& keyring = keyring_of(call);
  auto done = run_blocking(call.app, [&keyring] { return clear_pending_login(keyring); });
  return answer_of(done, "Could not cancel Kestrany ID sign-in.");
}

CommandResult account_status(const Call& call) {
  if (auto gate = require_own_interface(call); !gate) return gate.error();
  // Comes before the read, which would otherwise still meet the remembered decline.
  if (auto retried = forget_declined_unlock_on_retry(call, keyring_of(call)); !retried)
    return retried.error();
  // The keyring reads and deletes run on this task's own thread (a locked keyring parks it).
  auto status = account_status_for(keyring_of(call), unix_now_secs());
  if (!status) return status.error();
  return std::move(*status);
}

void register_kestrany_id_commands(CommandTable& table) {
  // Read on a timer by every window: while the unlock prompt is up, one parked read per caller.
  table.add(
      "account_status", RunMode::Task, [](const Call& call) { return account_status(call); },
      WhenParked::JoinIdentical);
  // The lambda lets the default tab opener apply; a plain pointer to begin_login would not carry
  // its default argument.
  table.add("begin_login", RunMode::Task, [](const Call& call) { return begin_login(call); });
  table.add("cancel_login", RunMode::Task, [](const Call& call) { return cancel_login(call); });
  table.add("sign_out", RunMode::Task, [](const Call& call) { return sign_out(call); });
  table.add("open_kestrany_id_home", RunMode::Task,
            [](const Call& call) { return open_kestrany_id_home(call); });
}

}  // namespace tov::kestrany_id
