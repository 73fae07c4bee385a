/*
 * Turns the sign-in's two keyring records into JSON text and back. Writing fills a JSON object
 * member by member and dumps it; reading parses strictly, pulls the members out through a reader
 * and returns the record only once that reader's finish reports no fault.
 */
#include "kestrany_id/signin_records.h"

#include "base/json.h"
#include "base/strict_json.h"

namespace tov::kestrany_id {

std::string pending_login_json(const PendingLogin& login) {
  Json json = Json::object();
  json["verifier"] = login.verifier;
  json["state"] = login.state;
  json["started_at"] = login.started_at;
  return json.dump();
}

std::string stored_session_json(const StoredSession& session) {
  Json user = Json::object();
  user["id"] = session.user.id;
  user["email"] = json_or_null(session.user.email);
  Json json = Json::object();
  json["access_token"] = session.access_token;
  json["refresh_token"] = session.refresh_token;
  json["expires_at"] = session.expires_at;
  json["user"] = std::move(user);
  return json.dump();
}

Result<PendingLogin> read_pending_login(std::string_view text) {
  auto json = parse_strict_json(text);
  if (!json) return json.error();
  JsonObjectReader reader(*json);
  PendingLogin login;
  // The fields are read without a check after each one; finish gives the verdict on them together,
  // so login must not be used before it has passed.
  login.verifier = reader.text("verifier");
  login.state = reader.text("state");
  login.started_at = reader.u64("started_at");
  if (auto done = reader.finish(); !done) return done.error();
  return login;
}

Result<StoredSession> read_stored_session_text(std::string_view text) {
  auto json = parse_strict_json(text);
  if (!json) return json.error();
  JsonObjectReader reader(*json);
  StoredSession session;
  session.access_token = reader.text("access_token");
  session.refresh_token = reader.text("refresh_token");
  session.expires_at = reader.u64("expires_at");
  if (const Json* user = reader.required_member("user")) {
    JsonObjectReader user_reader(*user, reader.path_of("user"));
    session.user.id = user_reader.text("id");
    session.user.email = user_reader.optional_text("email");
    // Faults found inside user land in the nested reader; absorbing it lets the one finish below
    // refuse the session for them too.
    reader.absorb(user_reader);
  }
  if (auto done = reader.finish(); !done) return done.error();
  return session;
}

}  // namespace tov::kestrany_id
