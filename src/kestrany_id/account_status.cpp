/*
 * Builds the account status JSON from the session in the keyring and, while that session is live,
 * from rows fetched over HTTP. account_status_for reads the session, checks its expiry and only
 * then calls fetch_kestrany_profile, which looks up the profile row and, if that row names an
 * organization, the organization row too. Rows are parsed into optional fields first and then
 * copied into an AccountProfile. An expired session or a deactivated profile removes the keyring
 * entry and gives the signed-out status.
 */
#include "kestrany_id/account_status.h"

#include "base/build_config.h"
#include "base/form_encoding.h"
#include "base/strict_json.h"
#include "base/utf8.h"
#include "kestrany_id/pkce.h"
#include "kestrany_id/signin_keyring.h"

namespace tov::kestrany_id {
namespace {

// Sent as the select value of the profile query. read_profile_row looks up the same names, so the
// two lists must change together.
constexpr const char* kProfileColumns =
    "display_name,avatar_url,country,solmarch_plus,deactivated,organization,org_role";

struct ProfileRow {
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
  std::optional<std::string> country;
  std::optional<bool> solmarch_plus;
  std::optional<bool> deactivated;
  std::optional<std::string> organization;
  std::optional<std::string> org_role;
};

struct OrganizationRow {
  std::string name;
  std::optional<std::string> logo_url;
};

bool status_ok(long status) {
  return status >= 200 && status <= 299;
}

// An absent member and a null both give none without an error. A value of another type also gives
// none but marks the reader as failed, so the result alone does not show a bad row; last_row
// checks reader.ok() for that.
std::optional<bool> optional_flag(JsonObjectReader& reader, const char* key) {
  const Json* member = reader.member(key);
  if (!member || member->is_null()) return std::nullopt;
  if (!member->is_boolean()) {
    reader.fail(std::string(key) + " is not a boolean");
    return std::nullopt;
  }
  return member->get<bool>();
}

// The last element of a JSON array of objects read by `read_row`; none for an empty array.
template <typename Row, typename ReadRow>
Result<std::optional<Row>> last_row(const std::string& text, ReadRow read_row) {
  auto json = parse_strict_json(text);
  if (!json || !json->is_array()) return make_error("unreadable");
  // Stays empty for an empty array, inside a successful result. Callers therefore test twice,
  // first for an error and then for a row.
  std::optional<Row> last;
  for (const Json& element : *json) {
    JsonObjectReader reader(element);
    Row row = read_row(reader);
    // One bad element refuses the whole array, even when a good one follows it.
    if (!reader.ok()) return make_error("unreadable");
    last = std::move(row);
  }
  return last;
}

ProfileRow read_profile_row(JsonObjectReader& reader) {
  ProfileRow row;
  row.display_name = reader.optional_text("display_name");
  row.avatar_url = reader.optional_text("avatar_url");
  row.country = reader.optional_text("country");
  row.solmarch_plus = optional_flag(reader, "solmarch_plus");
  row.deactivated = optional_flag(reader, "deactivated");
  row.organization = reader.optional_text("organization");
  row.org_role = reader.optional_text("org_role");
  return row;
}

OrganizationRow read_organization_row(JsonObjectReader& reader) {
  OrganizationRow row;
  row.name = reader.text("name");
  row.logo_url = reader.optional_text("logo_url");
  return row;
}

http::Request backend_request(const std::string& url, const StoredSession& session) {
  http::Request request;
  request.url = url;
  request.headers = {"apikey: " + config::backend_publishable_key(),
                     "Authorization: Bearer " + session.access_token};
  request.limit = http::default_limit();
  // One profile or organization row: kilobytes. Anything longer is refused as unreadable.
  request.body_limit = 256 * 1024;
  return request;
}

// Writes the same five keys as signed_out_status, so a reader finds each of them in both states. A
// missing profile becomes null while signedIn stays true.
Json status_json(const StoredSession& session, const std::optional<AccountProfile>& profile) {
  Json json = Json::object();
  json["signedIn"] = true;
  json["userId"] = session.user.id;
  json["email"] = json_or_null(session.user.email);
  json["expiresAt"] = session.expires_at;
  json["profile"] = profile ? account_profile_json(*profile) : Json(nullptr);
  return json;
}

// Answers signed out only once the entry is gone. A failed removal is returned as an error,
// because the session may still be stored and would be read again by the next status call.
Result<Json> end_session(keyring::Keyring& keyring, const std::string& wording) {
  auto removed = keyring::remove_if_present(keyring, signin_service(), kSessionAccount);
  if (!removed) return make_error(keyring_failure_text(removed.error(), wording));
  return signed_out_status();
}

}  // namespace

std::string profile_query(const std::string& user_id) {
  // For the user id u1 the pairs are id with eq.u1, select with the column list, and limit with 1.
  // The eq. prefix makes the filter an equality test.
  return form_query({{"id", "eq." + user_id}, {"select", kProfileColumns}, {"limit", "1"}});
}

Json signed_out_status() {
  Json json = Json::object();
  json["signedIn"] = false;
  json["userId"] = nullptr;
  json["email"] = nullptr;
  json["expiresAt"] = nullptr;
  json["profile"] = nullptr;
  return json;
}

Json account_profile_json(const AccountProfile& p) {
  Json json = Json::object();
  json["displayName"] = json_or_null(p.display_name);
  json["avatarUrl"] = json_or_null(p.avatar_url);
  json["country"] = json_or_null(p.country);
  json["solmarchPlus"] = p.solmarch_plus;
  json["deactivated"] = p.deactivated;
  json["organizationName"] = json_or_null(p.organization_name);
  json["organizationLogoUrl"] = json_or_null(p.organization_logo_url);
  json["role"] = json_or_null(p.role);
  json["organizationId"] = json_or_null(p.organization_id);
  return json;
}

Result<AccountProfile> fetch_kestrany_profile(const StoredSession& session) {
  // One client serves both lookups.
  http::Client client;
  if (!client.usable()) return make_error("Could not initialize Kestrany ID profile lookup.");
  auto origin = backend_origin();
  if (!origin) return make_error("Kestrany ID profile service is not configured.");
  http::Outcome answer = client.send(
      backend_request(*origin + "/rest/v1/profiles?" + profile_query(session.user.id), session));
  if (auto* error = std::get_if<http::Error>(&answer)) {
    if (error->failure == http::Failure::Setup)
      return make_error("Could not initialize Kestrany ID profile lookup.");
    if (error->failure == http::Failure::NoAnswer)
      return make_error("Could not load Kestrany ID profile.");
    // Setup and NoAnswer are handled above, so the error here came with a status. The status
    // decides before the unreadable body does: 403 gives kProfileUnavailable, 200 gives the
    // unreadable error.
    if (!status_ok(error->status)) return make_error(kProfileUnavailable);
    return make_error("Kestrany ID returned an unreadable profile.");
  }
  // Refers into answer, which the organization lookup assigns anew, so it must not be used after
  // that point. The parsed rows are separate objects and stay valid to the end.
  const auto& response = std::get<http::Response>(answer);
  if (!status_ok(response.status)) return make_error(kProfileUnavailable);
  auto rows = last_row<ProfileRow>(utf8_lossy(response.body), read_profile_row);
  if (!rows) return make_error("Kestrany ID returned an unreadable profile.");
  if (!*rows) return make_error(kProfileUnavailable);
  const ProfileRow& row = **rows;

  AccountProfile profile;
  profile.display_name = row.display_name;
  profile.avatar_url = row.avatar_url;
  profile.country = row.country;
  // An absent or null flag counts as false, so only an explicit true in deactivated makes
  // account_status_for end the session.
  profile.solmarch_plus = row.solmarch_plus.value_or(false);
  profile.deactivated = row.deactivated.value_or(false);
  profile.organization_id = row.organization;
  // Without an organization there is no second request, and the role stays none even if the row
  // has one, since it is set only after the organization was read.
  if (!row.organization) return profile;

  const std::string query =
      form_query({{"id", "eq." + *row.organization}, {"select", "name,logo_url"}, {"limit", "1"}});
  answer = client.send(backend_request(*origin + "/rest/v1/organizations?" + query, session));
  if (auto* error = std::get_if<http::Error>(&answer)) {
    // Only a Body failure has its status examined; the other failures share the last message,
    // unlike in the profile lookup.
    if (error->failure == http::Failure::Body && !status_ok(error->status))
      return make_error(kProfileUnavailable);
    if (error->failure == http::Failure::Body)
      return make_error("Kestrany ID returned unreadable organization information.");
    return make_error("Could not load organization information.");
  }
  const auto& org_response = std::get<http::Response>(answer);
  if (!status_ok(org_response.status)) return make_error(kProfileUnavailable);
  auto organizations =
      last_row<OrganizationRow>(utf8_lossy(org_response.body), read_organization_row);
  if (!organizations)
    return make_error("Kestrany ID returned unreadable organization information.");
  // A named organization without a row has its own message, so account_status_for returns an error
  // here and not a status with a null profile.
  if (!*organizations) return make_error("Kestrany ID organization was not found.");
  profile.organization_name = (*organizations)->name;
  profile.organization_logo_url = (*organizations)->logo_url;
  profile.role = row.org_role;
  return profile;
}

Result<Json> account_status_for(keyring::Keyring& keyring, std::optional<std::uint64_t> now) {
  auto stored = read_stored_session(keyring);
  if (!stored) return stored.error();
  if (!*stored) return signed_out_status();
  const StoredSession& session = **stored;
  // Checked after the signed-out case, so a missing clock matters only when there is a session
  // whose expiry must be compared.
  if (!now) return make_error("System clock is not available.");
  // The expiry moment itself counts as expired: with expires_at at 1000, a now of 999 goes on and
  // 1000 ends the session. Testing this before the lookup keeps an expired token from being sent.
  if (*now >= session.expires_at) {
    return end_session(keyring, "Could not clear the expired Kestrany ID session: ");
  }
  auto profile = fetch_kestrany_profile(session);
  if (!profile) {
    // The message is what tells this case apart, so code that wants it must return
    // kProfileUnavailable itself. Any other error goes to the caller, and in both cases the
    // keyring entry is left in place.
    if (profile.message() == kProfileUnavailable) return status_json(session, std::nullopt);
    return profile.error();
  }
  if (profile->deactivated) {
    return end_session(keyring, "Could not sign out the deactivated Kestrany ID: ");
  }
  return status_json(session, *profile);
}

}  // namespace tov::kestrany_id
