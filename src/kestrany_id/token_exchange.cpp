/*
 * Trades an authorization code and its verifier for a session, saves the session in the keyring
 * and reports how it went. The request is built and sent once, and its outcome becomes either a
 * session or a text for the user. Only the saving runs as a parkable step, so an unlock prompt
 * repeats the keyring write and not the request. The readers of the answer return their failure
 * texts, and the reporting is left to the steps that hold the app.
 */
#include "kestrany_id/token_exchange.h"

#include <limits>
#include <memory>

#include "base/build_config.h"
#include "base/json.h"
#include "base/strict_json.h"
#include "base/utf8.h"
#include "core/parking.h"
#include "kestrany_id/blocking.h"
#include "kestrany_id/pkce.h"
#include "kestrany_id/signin_callback.h"
#include "kestrany_id/signin_keyring.h"

namespace tov::kestrany_id {
namespace {

constexpr const char* kUnreadable = "Kestrany ID returned an unreadable sign-in response.";
constexpr const char* kNotCompleted = "Kestrany ID could not complete sign-in. Please try again.";

// Checks the answer's shape first, then its contents, then the clock, so a malformed answer is
// called unreadable even when the clock is unusable too. The service sends a lifetime in seconds,
// while the stored session needs a point in time.
Result<StoredSession> read_token_response(const std::string& text,
                                          std::optional<std::uint64_t> clock) {
  auto json = parse_strict_json(text);
  if (!json) return make_error(kUnreadable);
  JsonObjectReader reader(*json);
  StoredSession session;
  session.access_token = reader.text("access_token");
  session.refresh_token = reader.text("refresh_token");
  const std::uint64_t expires_in = reader.u64("expires_in");
  if (const Json* user = reader.required_member("user")) {
    JsonObjectReader user_reader(*user, reader.path_of("user"));
    session.user.id = user_reader.text("id");
    session.user.email = user_reader.optional_text("email");
    reader.absorb(user_reader);
  }
  if (!reader.finish()) return make_error(kUnreadable);
  // A member can be present with the right type and still be useless: blank text, or a lifetime of
  // 0 that would expire at once. Trimming serves the test only; the tokens are stored as they
  // came.
  if (trim_white_space(session.access_token).empty() ||
      trim_white_space(session.refresh_token).empty() ||
      trim_white_space(session.user.id).empty() || expires_in == 0) {
    return make_error("Kestrany ID returned an incomplete sign-in session.");
  }
  if (!clock) return make_error("System clock is not available.");
  const std::uint64_t now = *clock;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The sum is capped instead of wrapping round to a time in the past. With now at 1,000 and
  // expires_in at 3,600 the result is 4,600; an expires_in above max - now gives max.
  session.expires_at = expires_in > max - now ? max : now + expires_in;
  return session;
}

// Picks the user's text from the error member of a refusal. An answer that is not JSON, not an
// object, or has no usable error gets the general text, as does an error code not listed here.
std::string refusal_text(const std::string& text) {
  auto json = parse_strict_json(text);
  if (!json || !json->is_object()) return kNotCompleted;
  JsonObjectReader reader(*json);
  const auto error = reader.optional_text("error");
  if (!reader.ok() || !error) return kNotCompleted;
  if (*error == "invalid_client" || *error == "invalid_redirect_uri") {
    return "This Tovrelin build is not registered with Kestrany ID yet.";
  }
  if (*error == "invalid_code" || *error == "code_expired" || *error == "invalid_code_verifier") {
    return "This sign-in link expired or could not be verified. Please try again.";
  }
  return kNotCompleted;
}

}  // namespace

std::string token_request_body(const std::string& code, const std::string& verifier,
                               const std::string& client_id) {
  Json body = Json::object();
  body["grant_type"] = "authorization_code";
  body["code"] = code;
  body["code_verifier"] = verifier;
  body["client_id"] = client_id;
  body["redirect_uri"] = kCallbackAddress;
  // Bytes that are not UTF-8 are replaced rather than refused: the service judges the code.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<StoredSession> session_from_token_answer(const http::Outcome& answer,
                                                std::optional<std::uint64_t> now) {
  if (const auto* error = std::get_if<http::Error>(&answer)) {
    switch (error->failure) {
      case http::Failure::Setup:
        return make_error("Could not initialize secure sign-in.");
      case http::Failure::NoAnswer:
        return make_error("Could not reach Kestrany ID. Check your connection and try again.");
      // A 200 whose body broke off counts as unreadable, while a 502 whose body broke off is still
      // a refusal.
      case http::Failure::Body:
        // The head of the final answer arrived but not its whole body.
        return make_error(error->status >= 200 && error->status <= 299 ? kUnreadable
                                                                       : kNotCompleted);
    }
  }
  // The failures above have all returned by now. A failure value without its own case would fall
  // through to this std::get, which throws when the variant holds an error.
  const auto& response = std::get<http::Response>(answer);
  const std::string text = utf8_lossy(response.body);
  if (response.status >= 200 && response.status <= 299) return read_token_response(text, now);
  return make_error(refusal_text(text));
}

// A token answer holds a few tokens and the user's name and address: kilobytes. Anything
// longer is refused as an answer not read whole.
constexpr std::uint64_t kTokenAnswerLimit = 256 * 1024;

namespace {

// Stores the session and reports the sign-in. Meeting the keyring's unlock prompt, this step
// alone parks and runs again once it is answered: the code cannot be exchanged twice.
void store_session(App& app, const StoredSession& session, keyring::Prompting prompting) {
  auto& keyring = app.state<keyring::Keyring>();
  auto saved = run_blocking(app, [&keyring, &session, prompting] {
    if (prompting == keyring::Prompting::Never) {
      keyring::PromptlessKeyring promptless(keyring);
      return save_stored_session(promptless, session);
    }
    return save_stored_session(keyring, session);
  });
  // This check must come before the result is looked at. A parked attempt gives back only a
  // placeholder error, and reporting it would announce a failure while the prompt is still open.
  if (current_task_parked()) return;
  // Two layers are checked: the outer one says whether the blocking job delivered a result, the
  // inner one is the status of the save itself.
  if (!saved) {
    report_signin_result(app, "Could not save the Kestrany ID session securely.");
    return;
  }
  if (!*saved) {
    report_signin_result(app, saved->message());
    return;
  }
  report_signin_success(app);
}

}  // namespace

void exchange_signin_code(App& app, const std::string& code, const std::string& verifier,
                          keyring::Prompting prompting) {
  auto origin = identity_origin();
  if (!origin) {
    report_signin_result(app, "Could not prepare the secure sign-in request.");
    return;
  }
  http::Request request;
  request.method = "POST";
  request.url = *origin + "/api/connect/token";
  request.headers = {"Content-Type: application/json"};
  request.body = token_request_body(code, verifier, config::app_id());
  request.limit = http::default_limit();
  request.body_limit = kTokenAnswerLimit;
  http::Outcome answer = http::send(request);
  // The clock is read after the answer has arrived, so the lifetime counts from then and not from
  // the sending.
  auto session = session_from_token_answer(answer, unix_now_secs());
  if (!session) {
    report_signin_result(app, session.message());
    return;
  }
  // The saving step may run again after this function has returned, so it shares ownership of the
  // session instead of referring to a local.
  auto stored = std::make_shared<StoredSession>(std::move(*session));
  run_parkable([&app, stored, prompting] { store_session(app, *stored, prompting); },
               [&app](std::function<void()> again) { app.spawn_task(std::move(again)); });
}

}  // namespace tov::kestrany_id
