#include "kofra/repository/vault_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/standin_process.h"

namespace tov::kofra {
namespace {

using tov::testing::StandinProcess;

class VaultClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_standins = std::make_unique<StandinProcess>("http"); }
  static void TearDownTestSuite() { s_standins.reset(); }

  void SetUp() override {
    standins().call({{"op", "reset"}});
    // Taken after the reset, so the token belongs to the state the test will run against.
    m_token = standins().token_for("user-1");
  }

  static StandinProcess& standins() { return *s_standins; }

  // The default time-out is generous, so that a slow machine does not turn an ordinary test into a
  // failure. The stall tests pass 700 ms instead.
  VaultEndpoint endpoint(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    return {standins().backend_origin(), standins().publishable_key(), timeout};
  }
  VaultClient client(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    return vault_client(m_token, "user-1", endpoint(timeout)).value();
  }
  void insert(const std::string& table, Json row) {
    standins().call({{"op", "insert"}, {"table", table}, {"row", std::move(row)}});
  }
  // Prepares an answer for a matching request in place of the backend's own. It serves one
  // request: in the refused-write test the 409 is used up by the first post, and the second on the
  // same path gets the backend's own 403.
  void fault(Json spec) {
    spec["op"] = "fault";
    standins().call(spec);
  }
  Json requests() { return standins().call({{"op", "requests"}})["requests"]; }
  // Requests are recorded in order of arrival, so this has to be called before another client call
  // if it is to show the one under test.
  Json last_request() { return requests().back(); }

  // The request's headers as "name: value" lines in the order sent.
  static std::vector<std::string> header_lines(const Json& request) {
    std::vector<std::string> lines;
    const Json& raw = request["rawHeaders"];
    // Names and values alternate in one flat list, so the loop takes two at a time; i + 1 < size
    // keeps it from reading a value past the end.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
      lines.push_back(raw[i].get<std::string>() + ": " + raw[i + 1].get<std::string>());
    }
    return lines;
  }

  // Filled by SetUpTestSuite and emptied after the last test, so standins() may be dereferenced
  // only in between.
  static inline std::unique_ptr<StandinProcess> s_standins;
  std::string m_token;
};

TEST_F(VaultClientTest, ReadsTheVaultRowWithItsExactRequest) {
  insert("kofra_vaults", {{"id", "vault-1"},
                          {"owner_id", "user-1"},
                          {"kind", "personal"},
                          {"wrapped_vault_key", "\\x00ff"},
                          {"key_version", 3}});
  // A second user's vault is present, so the owner filter in the request has something to leave
  // out.
  insert("kofra_vaults", {{"id", "vault-2"},
                          {"owner_id", "user-2"},
                          {"kind", "personal"},
                          {"wrapped_vault_key", "\\x01"},
                          {"key_version", 1}});
  auto row = fetch_vault_row(client());
  ASSERT_TRUE(row) << row.text();
  // There are two layers: the outer result says whether the read worked, the inner optional
  // whether there was a row.
  ASSERT_TRUE(*row);
  EXPECT_EQ(**row, (VaultRow{"vault-1", "user-1", "\\x00ff", 3}));

  const Json request = last_request();
  EXPECT_EQ(request["method"], "GET");
  EXPECT_EQ(request["target"],
            "/rest/v1/kofra_vaults?owner_id=eq.user-1&kind=eq.personal"
            "&select=id%2Cowner_id%2Cwrapped_vault_key%2Ckey_version&limit=1");
  const auto headers = header_lines(request);
  EXPECT_EQ(headers,
            (std::vector<std::string>{"Host: " + standins().backend_origin().substr(7),
                                      "Accept: */*", "apikey: " + standins().publishable_key(),
                                      "Authorization: Bearer " + m_token}));
  EXPECT_EQ(request["body"], "");
}

TEST_F(VaultClientTest, NoRowIsNoneAndTwoRowsGiveTheFirst) {
  auto none = fetch_vault_row(client());
  // An absent row is a successful read with an empty inner value, not an error.
  ASSERT_TRUE(none) << none.text();
  EXPECT_FALSE(*none);
  // The client asks with limit=1, so two rows have to come from a prepared answer.
  fault({{"path", "/rest/v1/kofra_vaults"},
         {"status", 200},
         {"headers", {{"content-type", "application/json"}}},
         {"body", R"([{"id":"a","owner_id":"u","wrapped_vault_key":"","key_version":1},)"
                  R"({"id":"b","owner_id":"u","wrapped_vault_key":"","key_version":2}])"}});
  auto first = fetch_vault_row(client());
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->id, "a");
}

TEST_F(VaultClientTest, ReadsItemsAndThisDevice) {
  // Items name only their vault; this row is what links vault-1 to the test's user.
  insert("kofra_vaults", {{"id", "vault-1"}, {"owner_id", "user-1"}, {"kind", "personal"}});
  for (const char* id : {"item-a", "item-b", "item-c"}) {
    insert("kofra_items", {{"id", id},
                           {"vault_id", "vault-1"},
                           {"schema_version", 2},
                           {"nonce", "\\x00"},
                           {"ciphertext", "\\x01"},
                           {"wrapped_item_key", "\\x02"},
                           {"revision", 4}});
  }
  // A deleted item is left out.
  insert("kofra_items", {{"id", "item-d"},
                         {"vault_id", "vault-1"},
                         {"nonce", "\\x00"},
                         {"ciphertext", "\\x01"},
                         {"wrapped_item_key", "\\x02"},
                         {"deleted_at", "2026-01-01T00:00:00Z"}});
  auto items = fetch_vault_items(client(), "vault-1");
  ASSERT_TRUE(items) << items.text();
  ASSERT_EQ(items->size(), 3u);
  // The request sorts by creation time, so the items come back in the order they were inserted and
  // can be checked by index.
  EXPECT_EQ((*items)[0].id, "item-a");
  EXPECT_EQ((*items)[2].id, "item-c");
  EXPECT_EQ((*items)[1].schema_version, 2);
  EXPECT_EQ((*items)[1].revision, 4);
  EXPECT_EQ(last_request()["target"],
            "/rest/v1/kofra_items?vault_id=eq.vault-1&deleted_at=is.null"
            "&select=id%2Cschema_version%2Cnonce%2Cciphertext%2Cwrapped_item_key%2Crevision"
            "&order=created_at.asc");

  insert("kofra_devices", {{"id", "dev-1"},
                           {"user_id", "user-1"},
                           {"name", "Tovrelin on Linux"},
                           {"platform", "linux"},
                           {"public_key", "\\x04"},
                           {"status", "pending"}});
  auto device = fetch_device_rows(client(), "dev-1");
  ASSERT_TRUE(device) << device.text();
  ASSERT_TRUE(*device);
  EXPECT_EQ((*device)->status, "pending");
  EXPECT_FALSE((*device)->wrapped_ak);
  EXPECT_EQ(last_request()["target"],
            "/rest/v1/kofra_devices?id=eq.dev-1&user_id=eq.user-1"
            "&select=id%2Cname%2Cplatform%2Cpublic_key%2Cwrapped_ak%2Cstatus&limit=1");
  // The id holds a space, an ampersand and an equals sign. Unencoded, it would end the filter
  // early and add a parameter x to the query.
  auto missing = fetch_device_rows(client(), "dev 2&x=y");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  // The 44 characters run to the "&u" that starts the user_id filter, which shows that the whole
  // id stayed inside its own value.
  EXPECT_EQ(last_request()["target"].get<std::string>().substr(0, 44),
            "/rest/v1/kofra_devices?id=eq.dev+2%26x%3Dy&u");
}

TEST_F(VaultClientTest, ItemRowsWithNullNumbersAreUnreadable) {
  // The stand-in writes a column it does not have as null: a null revision is the wrong type.
  insert("kofra_items", {{"id", "i"},
                         {"vault_id", "v"},
                         {"nonce", "\\x00"},
                         {"ciphertext", "\\x01"},
                         {"wrapped_item_key", "\\x02"}});
  insert("kofra_vaults", {{"id", "v"}, {"owner_id", "user-1"}});
  // One bad row fails the whole read: the caller gets an error, not a shortened list.
  EXPECT_EQ(fetch_vault_items(client(), "v").text(), "the vault returned an unreadable response");
}

TEST_F(VaultClientTest, StatusesOfAReadAndTheirTexts) {
  const std::pair<int, std::string> cases[] = {
      {401, "your Kestrany ID session has expired. Sign in again."},
      {403, "the vault refused that request for this account"},
      {404, "the vault is not available"},
      {402, "the vault could not be reached"},
      {500, "the vault could not be reached"},
      {503, "the vault could not be reached"},
      {302, "the vault could not be reached"},
  };
  // Only 401, 403 and 404 have texts of their own. The other statuses in the table, the redirect
  // 302 among them, share one text, and the body adds nothing to it.
  for (const auto& [status, text] : cases) {
    fault({{"path", "/rest/v1/kofra_vaults"}, {"status", status}, {"body", "not looked at"}});
    EXPECT_EQ(fetch_vault_row(client()).text(), text) << status;
  }
  // An unknown token is refused by the backend itself.
  auto stranger = vault_client("at-unknown", "user-1", endpoint());
  // The client can be made with a token the backend does not know; the refusal comes with the
  // first request and reads the same as a 401.
  EXPECT_EQ(fetch_vault_row(*stranger).text(),
            "your Kestrany ID session has expired. Sign in again.");
}

TEST_F(VaultClientTest, UnreadableBodies) {
  // Each is sent with status 200, so only the body can cause the error. They cover a wrong
  // top-level type, no text, broken JSON, a row without its columns, and text after the list.
  const std::string bodies[] = {"{}", "null", "", "[{]", R"([{"id":"a"}])", "[] x"};
  for (const auto& body : bodies) {
    fault({{"path", "/rest/v1/kofra_items"}, {"status", 200}, {"body", body}});
    EXPECT_EQ(fetch_vault_items(client(), "v").text(), "the vault returned an unreadable response")
        << body;
  }
}

TEST_F(VaultClientTest, PostsARowCompactlyInTheCallersOrder) {
  insert("kofra_vaults", {{"id", "vault-1"}, {"owner_id", "user-1"}, {"kind", "personal"}});
  Json row = {{"id", "item-1"},
              {"vault_id", "vault-1"},
              {"schema_version", 1},
              {"nonce", "\\x00"},
              {"title", "caf\u00e9 \"q\""}};
  auto posted = post_vault_row(client(), "kofra_items", row);
  ASSERT_TRUE(posted) << posted.text();
  const Json request = last_request();
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["target"], "/rest/v1/kofra_items");
  EXPECT_EQ(request["body"],
            R"({"id":"item-1","vault_id":"vault-1","schema_version":1,"nonce":"\\x00","title":"caf)"
            "\u00e9"
            R"( \"q\""})");
  const auto headers = header_lines(request);
  // Only presence is checked here, not order, unlike the read test above.
  for (const std::string& expected :
       {"apikey: " + standins().publishable_key(), "Authorization: Bearer " + m_token,
        std::string("Prefer: return=minimal"), std::string("Content-Type: application/json")}) {
    EXPECT_NE(std::find(headers.begin(), headers.end(), expected), headers.end()) << expected;
  }
  for (const auto& line : headers) {
    // rfind with position 0 looks only at the start of the line, so it returns 0 exactly when the
    // line begins with that name.
    EXPECT_NE(line.rfind("User-Agent", 0), 0u) << line;
    EXPECT_NE(line.rfind("Expect", 0), 0u) << line;
  }
  // The row must also have arrived in the table; a success from the client alone would not show
  // that.
  EXPECT_EQ(standins().call({{"op", "rows"}, {"table", "kofra_items"}})["rows"].size(), 1u);
}

TEST_F(VaultClientTest, ARefusedWriteCarriesItsStatusAndTheStartOfItsBody) {
  std::string body;
  for (int i = 0; i < 1000; ++i) body += i % 2 ? "\u00e9" : "x";  // 1,000 characters, 1,500 bytes
  fault({{"method", "POST"}, {"path", "/rest/v1/kofra_items"}, {"status", 409}, {"body", body}});
  auto refused = post_vault_row(client(), "kofra_items", Json{{"id", "x"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, VaultErrorKind::Refused);
  EXPECT_EQ(refused.error().status, 409);
  // The limit counts characters, not bytes. With one- and two-byte letters in turn, 300 characters
  // take 450 bytes, whereas a cut at 300 bytes would stop after 200 characters.
  std::string first300;
  for (int i = 0; i < 300; ++i) first300 += i % 2 ? "\u00e9" : "x";
  EXPECT_EQ(refused.error().detail, first300);
  EXPECT_EQ(refused.text(), "the vault refused that request (409): " + first300);

  // The backend's own refusal: a row of another user.
  auto foreign = post_vault_row(client(), "kofra_items", Json{{"id", "y"}, {"vault_id", "nope"}});
  ASSERT_FALSE(foreign);
  // No fault is set for this post, so the status comes from the backend's own check. A refused
  // write keeps status and detail, where a read with 403 gives a fixed text.
  EXPECT_EQ(foreign.error().status, 403);
  EXPECT_NE(foreign.text().find("row-level security"), std::string::npos) << foreign.text();

  // Bytes that are not UTF-8 are replaced.
  fault({{"method", "POST"},
         {"path", "/rest/v1/kofra_items"},
         {"status", 500},
         {"bodyBase64", "Yf8="}});
  // The three bytes after the "a" are U+FFFD in UTF-8, the replacement character, so the detail
  // stays valid text for whoever shows it.
  EXPECT_EQ(post_vault_row(client(), "kofra_items", Json::object()).error().detail,
            "a\xEF\xBF\xBD");
}

TEST_F(VaultClientTest, AStalledBodyPastTheTimeOut) {
  using namespace std::chrono_literals;
  fault({{"path", "/rest/v1/kofra_vaults"}, {"status", 200}, {"body", "[{"}, {"stall", true}});
  // The status 200 arrived and the body did not finish, so the answer counts as unreadable. With a
  // 500 in the next case the status decides first, and the stalled body makes no difference.
  EXPECT_EQ(fetch_vault_row(client(700ms)).text(), "the vault returned an unreadable response");
  fault({{"path", "/rest/v1/kofra_vaults"}, {"status", 500}, {"body", "x"}, {"stall", true}});
  EXPECT_EQ(fetch_vault_row(client(700ms)).text(), "the vault could not be reached");
  // Here no part of the answer comes within the 700 ms: the delay is 3,000 ms. With no status to
  // judge by, the vault counts as not reached.
  fault({{"path", "/rest/v1/kofra_vaults"}, {"status", 200}, {"body", "[]"}, {"delayMs", 3000}});
  EXPECT_EQ(fetch_vault_row(client(700ms)).text(), "the vault could not be reached");
  // A write's answer is judged by its status alone.
  fault({{"method", "POST"},
         {"path", "/rest/v1/kofra_items"},
         {"status", 201},
         {"body", "x"},
         {"stall", true}});
  // The 201 has already settled that the row was written. Reporting the stalled body as a failure
  // could lead a caller to post the row a second time.
  EXPECT_TRUE(post_vault_row(client(700ms), "kofra_items", Json::object()));
  fault({{"method", "POST"},
         {"path", "/rest/v1/kofra_items"},
         {"status", 409},
         {"body", "x"},
         {"stall", true}});
  auto refused = post_vault_row(client(700ms), "kofra_items", Json::object());
  ASSERT_FALSE(refused);
  // The status of a refusal is kept even when its body never ends. The detail is then left empty,
  // although one character had been sent.
  EXPECT_EQ(refused.text(), "the vault refused that request (409): ");
}

TEST(VaultClient, AnAddressThatCannotBeFormedSendsNothing) {
  VaultClient client({"not an address", "pk", std::chrono::seconds(1)}, "t", "u");
  EXPECT_EQ(fetch_vault_row(client).text(), "the vault endpoint is not configured");
  EXPECT_EQ(post_vault_row(client, "kofra_items", Json::object()).text(),
            "the vault endpoint is not configured");
}

TEST(VaultClient, NobodyListening) {
  // A port that was just free: nothing answers there.
  VaultClient client({"http://127.0.0.1:9", "pk", std::chrono::seconds(2)}, "t", "u");
  // A failed connection gives the same text as a server error, for reads and writes alike. A write
  // that gets no answer has no status to carry.
  EXPECT_EQ(fetch_vault_row(client).text(), "the vault could not be reached");
  EXPECT_EQ(post_vault_row(client, "kofra_items", Json::object()).text(),
            "the vault could not be reached");
}

TEST(VaultClient, OverHttpsWithTheStandInsAuthority) {
  // A process of its own, since the suite's shared one speaks plain http.
  StandinProcess standins("https");
  ASSERT_FALSE(standins.ca_file().empty());
  setenv("TOVRELIN_CA_FILE", standins.ca_file().c_str(), 1);
  const std::string token = standins.token_for("user-9");
  standins.call({{"op", "insert"},
                 {"table", "kofra_vaults"},
                 {"row",
                  {{"id", "v9"},
                   {"owner_id", "user-9"},
                   {"kind", "personal"},
                   {"wrapped_vault_key", "\\x"},
                   {"key_version", 1}}}});
  VaultClient client(
      {standins.backend_origin(), standins.publishable_key(), std::chrono::seconds(20)}, token,
      "user-9");
  auto row = fetch_vault_row(client);
  ASSERT_TRUE(row) << row.text();
  ASSERT_TRUE(*row);
  EXPECT_EQ((*row)->id, "v9");
  // Without the authority the certificate is not trusted.
  unsetenv("TOVRELIN_CA_FILE");
  // It is the same client that succeeded above. Removing the variable is enough to make it fail,
  // so the client does not hold on to the authority it used before.
  EXPECT_EQ(fetch_vault_row(client).text(), "the vault could not be reached");
}

}  // namespace
}  // namespace tov::kofra
