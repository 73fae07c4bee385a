#include "kofra/repository/vault_client.h"

#include <openssl/crypto.h>

#include <utility>

#include "base/build_config.h"
#include "base/form_encoding.h"
#include "base/http_client.h"
#include "base/utf8.h"
#include "browser/model/web_address.h"

namespace tov::kofra {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kRefusalBodyChars = 300;

// The most each kind of answer may hold: a single vault or device row is a few keys, every item
// of a large vault together some megabytes, and a write's answer only its refusal text. A longer
// answer is refused as one not read whole.
constexpr std::uint64_t kOneRowLimit = 256 * 1024;
constexpr std::uint64_t kItemRowsLimit = 64 * 1024 * 1024;
constexpr std::uint64_t kWriteAnswerLimit = 64 * 1024;

std::optional<std::string> table_address(const VaultClient& client, std::string_view table) {
  return browser::parse_absolute_url(client.endpoint().base_address + "/rest/v1/" +
                                     std::string(table));
}

http::Request base_request(const VaultClient& client, std::string method, std::string url) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.limit = client.endpoint().timeout;
  request.headers = {"apikey: " + client.endpoint().publishable_key,
                     "Authorization: Bearer " + client.access_token()};
  return request;
}

void wipe_headers(http::Request& request) {
  for (auto& header : request.headers) OPENSSL_cleanse(header.data(), header.size());
}

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

// What a read's status means when it is not a success.
VaultError refused_read(long status) {
  switch (status) {
    case 401:
      return VaultError::failed("your Kestrany ID session has expired. Sign in again.");
    case 403:
      return VaultError::failed("the vault refused that request for this account");
    case 404:
      return VaultError::failed("the vault is not available");
    default:
      return VaultError::failed("the vault could not be reached");
  }
}

// The backend's answer: its status, and its body unless that could not be read whole.
struct Answer {
  long status = 0;
  std::optional<std::string> body;
};

// Sends the request and wipes its credentials; a request that got no answer is an error.
VaultResult<Answer> send_request(http::Request& request) {
  http::Outcome outcome = http::send(request);
  wipe_headers(request);
  if (auto* error = std::get_if<http::Error>(&outcome)) {
    switch (error->failure) {
      case http::Failure::Setup:
        return VaultError::failed("the vault client could not be created");
      case http::Failure::NoAnswer:
        return VaultError::failed("the vault could not be reached");
      case http::Failure::Body:
        return Answer{error->status, std::nullopt};
    }
  }
  auto& response = std::get<http::Response>(outcome);
  return Answer{response.status, std::move(response.body)};
}

VaultError unreadable() {
  return VaultError::failed("the vault returned an unreadable response");
}

// One GET; the body of a successful answer, or the error of the read.
VaultResult<std::string> read_table(const VaultClient& client, std::string_view table,
                                    const Pairs& pairs, std::uint64_t body_limit) {
  auto address = table_address(client, table);
  if (!address) return VaultError::failed("the vault endpoint is not configured");
  http::Request request = base_request(client, "GET", *address + "?" + form_query(pairs));
  request.body_limit = body_limit;
  auto answer = send_request(request);
  if (!answer) return answer.error();
  if (!is_success(answer->status)) return refused_read(answer->status);
  if (!answer->body) return unreadable();
  return std::move(*answer->body);
}

// One GET of a table's rows, read by `read_rows`; rows that do not read are unreadable.
template <typename Row>
VaultResult<std::vector<Row>> read_table_rows(
    const VaultClient& client, std::string_view table, const Pairs& pairs,
    std::optional<std::vector<Row>> (*read_rows)(std::string_view),
    std::uint64_t body_limit = kOneRowLimit) {
  auto body = read_table(client, table, pairs, body_limit);
  if (!body) return body.error();
  auto rows = read_rows(*body);
  if (!rows) return unreadable();
  return std::move(*rows);
}

// The first of the rows; none when there are none.
template <typename Row>
VaultResult<std::optional<Row>> first_row(VaultResult<std::vector<Row>>&& rows) {
  if (!rows) return rows.error();
  if (rows->empty()) return std::optional<Row>();
  return std::optional<Row>(std::move(rows->front()));
}

}  // namespace

VaultEndpoint configured_vault_endpoint() {
  return VaultEndpoint{config::backend_base_url(), config::backend_publishable_key(),
                       http::default_limit()};
}

VaultClient::VaultClient(VaultEndpoint endpoint, std::string access_token, std::string user_id)
    : m_endpoint(std::move(endpoint)),
      m_access_token(std::move(access_token)),
      m_user_id(std::move(user_id)) {}

VaultClient::~VaultClient() {
  OPENSSL_cleanse(m_access_token.data(), m_access_token.size());
}

VaultResult<VaultClient> vault_client(std::string access_token, std::string user_id,
                                      VaultEndpoint endpoint) {
  // Each request is made with a client of its own (http::send); nothing can fail here. A
  // client that cannot be made is reported by the request that needs it.
  return VaultClient(std::move(endpoint), std::move(access_token), std::move(user_id));
}

VaultResult<std::optional<VaultRow>> fetch_vault_row(const VaultClient& client) {
  return first_row(read_table_rows(client, "kofra_vaults",
                                   {{"owner_id", "eq." + client.user_id()},
                                    {"kind", "eq.personal"},
                                    {"select", "id,owner_id,wrapped_vault_key,key_version"},
                                    {"limit", "1"}},
                                   read_vault_rows));
}

VaultResult<std::vector<ItemRecord>> fetch_vault_items(const VaultClient& client,
                                                       std::string_view vault_id) {
  return read_table_rows(
      client, "kofra_items",
      {{"vault_id", "eq." + std::string(vault_id)},
       {"deleted_at", "is.null"},
       {"select", "id,schema_version,nonce,ciphertext,wrapped_item_key,revision"},
       {"order", "created_at.asc"}},
      read_item_records, kItemRowsLimit);
}

VaultResult<std::optional<DeviceRow>> fetch_device_rows(const VaultClient& client,
                                                        std::string_view device_id) {
  return first_row(read_table_rows(client, "kofra_devices",
                                   {{"id", "eq." + std::string(device_id)},
                                    {"user_id", "eq." + client.user_id()},
                                    {"select", "id,name,platform,public_key,wrapped_ak,status"},
                                    {"limit", "1"}},
                                   read_device_rows));
}

VaultStatusResult post_vault_row(const VaultClient& client, std::string_view table,
                                 const Json& body) {
  auto address = table_address(client, table);
  if (!address) return VaultError::failed("the vault endpoint is not configured");
  http::Request request = base_request(client, "POST", *address);
  request.headers.push_back("Prefer: return=minimal");
  request.headers.push_back("Content-Type: application/json");
  request.headers.push_back("Expect:");  // no 100-continue round trip before the body
  request.body_limit = kWriteAnswerLimit;
  request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto answer = send_request(request);
  if (!answer) return answer.error();
  if (is_success(answer->status)) return VaultDone{};
  // The answer's body is not needed after a success; after a refusal an unreadable body counts
  // as empty.
  return VaultError::refused(static_cast<std::uint16_t>(answer->status),
                             take_chars(utf8_lossy(answer->body.value_or("")), kRefusalBodyChars));
}

VaultResult<bool> patch_item_row(const VaultClient& client, std::string_view item_id,
                                 std::int64_t revision, const Json& body) {
  auto address = table_address(client, "kofra_items");
  if (!address) return VaultError::failed("the vault endpoint is not configured");
  // Only the row still at the revision this change was made from: a change made elsewhere
  // meanwhile is never overwritten unseen.
  const Pairs pairs{{"id", "eq." + std::string(item_id)},
                    {"revision", "eq." + std::to_string(revision)},
                    {"select", "id"}};
  http::Request request = base_request(client, "PATCH", *address + "?" + form_query(pairs));
  request.headers.push_back("Prefer: return=representation");
  request.headers.push_back("Content-Type: application/json");
  request.headers.push_back("Expect:");
  request.body_limit = kWriteAnswerLimit;
  request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  auto answer = send_request(request);
  if (!answer) return answer.error();
  if (!is_success(answer->status)) {
    return VaultError::refused(
        static_cast<std::uint16_t>(answer->status),
        take_chars(utf8_lossy(answer->body.value_or("")), kRefusalBodyChars));
  }
  if (!answer->body) return unreadable();
  const Json rows = Json::parse(*answer->body, nullptr, false);
  if (rows.is_discarded() || !rows.is_array()) return unreadable();
  return !rows.empty();
}

}  // namespace tov::kofra
