/*
 * Covers the step that turns an authorization code into a stored session. The TokenAnswer tests
 * feed ready-made answers to the function that reads them, with the current time passed in, so
 * they need neither server nor keyring. The ExchangeTest tests run the whole path: post to the
 * scripted identity server, read the answer, save to the keyring, then report and raise the main
 * window.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kestrany_id/token_exchange.h"
#include "signin_fixture.h"

namespace tov::kestrany_id {
namespace {

// Reduces an answer to "stored" or its error text, with the clock fixed at 1000 seconds, so a
// table row needs just a status and a body.
std::string text_of(long status, const std::string& body) {
  auto session = session_from_token_answer(http::Response{status, body}, 1000);
  return session ? "stored" : session.message();
}

TEST(TokenAnswer, EveryAnswerToItsText) {
  const std::string unreadable = "Kestrany ID returned an unreadable sign-in response.";
  const std::string incomplete = "Kestrany ID returned an incomplete sign-in session.";
  const std::string not_completed = "Kestrany ID could not complete sign-in. Please try again.";
  const std::string expired =
      "This sign-in link expired or could not be verified. Please try again.";
  const std::string unregistered = "This Tovrelin build is not registered with Kestrany ID yet.";
  // Accepted answers may be 200 or 201, may have a missing or null email, and may carry their keys
  // in any order with unknown ones among them.
  const std::pair<long, std::string> good[] = {
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":5,"user":{"id":"u"}})"},
      {201,
       R"({"user":{"id":"u","email":null},"expires_in":5,"refresh_token":"r","access_token":"a","x":1})"},
  };
  for (const auto& [status, body] : good) EXPECT_EQ(text_of(status, body), "stored") << body;
  // Unreadable means the text does not have the expected form: a missing or repeated key, or a
  // negative lifetime. Incomplete means it was read but holds an unusable value: a lifetime of 0,
  // a token of blanks or an empty user id. For failures the error code picks the text, compared
  // with case, so "INVALID_CODE_VERIFIER" gets the general one. The status matters less:
  // invalid_client reads the same with 401 and 302.
  const std::tuple<long, std::string, std::string> cases[] = {
      {200, "not json", unreadable},
      {200, R"({"access_token":"a","expires_in":5,"user":{"id":"u"}})", unreadable},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":-1,"user":{"id":"u"}})",
       unreadable},
      {200,
       R"({"access_token":"a","access_token":"a","refresh_token":"r","expires_in":5,"user":{"id":"u"}})",
       unreadable},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":0,"user":{"id":"u"}})",
       incomplete},
      {200, R"({"access_token":"  ","refresh_token":"r","expires_in":5,"user":{"id":"u"}})",
       incomplete},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":5,"user":{"id":""}})",
       incomplete},
      {400, R"({"error":"invalid_code_verifier"})", expired},
      {400, R"({"error":"invalid_code"})", expired},
      {400, R"({"error":"code_expired"})", expired},
      {400, R"({"error":"INVALID_CODE_VERIFIER"})", not_completed},
      {401, R"({"error":"invalid_client"})", unregistered},
      {400, R"({"error":"invalid_redirect_uri","detail":1})", unregistered},
      {400, R"({"error":null})", not_completed},
      {302, R"({"error":"invalid_client"})", unregistered},
      {500, "", not_completed},
      {503, "<html>down</html>", not_completed},
  };
  for (const auto& [status, body, text] : cases) EXPECT_EQ(text_of(status, body), text) << body;
}

TEST(TokenAnswer, ExpiryFromNowStopsAtTheLargestValue) {
  auto session = session_from_token_answer(
      http::Response{
          200,
          R"({"access_token":"a","refresh_token":"r","expires_in":18446744073709551615,"user":{"id":"u","email":"e"}})"},
      1000);
  ASSERT_TRUE(session);
  // The lifetime is the largest 64-bit value, so adding 1000 would wrap round to 999 and the new
  // session would look long expired. The sum has to stop at the maximum.
  EXPECT_EQ(session->expires_at, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(session->user.email, "e");
  // Without a clock reading no expiry can be worked out, so even a good answer is refused.
  EXPECT_EQ(
      session_from_token_answer(
          http::Response{
              200, R"({"access_token":"a","refresh_token":"r","expires_in":60,"user":{"id":"u"}})"},
          std::nullopt)
          .message(),
      "System clock is not available.");
  EXPECT_EQ(session_from_token_answer(http::Error{http::Failure::NoAnswer, "timeout"}, 1).message(),
            "Could not reach Kestrany ID. Check your connection and try again.");
  // The status 200 did arrive here and the body then failed, so the text blames the response and
  // not the connection.
  EXPECT_EQ(
      session_from_token_answer(http::Error{http::Failure::Body, "timeout", 200}, 1).message(),
      "Kestrany ID returned an unreadable sign-in response.");
}

class ExchangeTest : public SigninFixture {};

TEST_F(ExchangeTest, PostsTheRequestAndStoresTheSession) {
  identity.set_script([](const testing::ScriptedRequest&) {
    return testing::ScriptedAnswer{
        200,
        R"({"access_token":"at","refresh_token":"rt","expires_in":3600,"user":{"id":"u","email":"e@x"}})"};
  });
  // Taken before the exchange, since expires_at is the clock reading inside it plus the 3600
  // seconds of the answer. The stored value must lie between the two bounds checked below.
  const auto before = *unix_now_secs();
  exchange_signin_code(app, "code", "verifier");
  auto requests = identity.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/connect/token");
  EXPECT_EQ(requests[0].headers["content-type"], "application/json");
  EXPECT_EQ(requests[0].headers["accept"], "*/*");
  // The request must carry neither a user agent nor an authorization header.
  EXPECT_EQ(requests[0].headers.count("user-agent"), 0u);
  EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
  auto stored = read_stored_session_text(*session());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->access_token, "at");
  EXPECT_GE(stored->expires_at, before + 3600);
  EXPECT_LE(stored->expires_at, *unix_now_secs() + 3600);
  EXPECT_EQ(results().at(0).dump(), R"({"success":true,"message":null})");
  EXPECT_EQ(app.fake_shell.calls, (std::vector<std::string>{"show main", "focus main"}));
}

TEST_F(ExchangeTest, WithoutAMainWindowTheSessionIsStoredSilently) {
  identity.set_script([](const testing::ScriptedRequest&) {
    return testing::ScriptedAnswer{
        200, R"({"access_token":"at","refresh_token":"rt","expires_in":60,"user":{"id":"u"}})"};
  });
  // With no main window a success gives no report at all, whereas a failed callback is still
  // reported in that situation.
  app.fake_shell.windows.clear();
  exchange_signin_code(app, "code", "verifier");
  EXPECT_TRUE(session());
  EXPECT_TRUE(results().empty());
}

TEST_F(ExchangeTest, TransportFailures) {
  identity.set_script([](const testing::ScriptedRequest&) {
    testing::ScriptedAnswer answer;
    // The server holds back the head of its answer, so the client gives up without having seen a
    // status.
    answer.delay_head = true;
    return answer;
  });
  exchange_signin_code(app, "code", "verifier");
  EXPECT_EQ(results().at(0)["message"],
            "Could not reach Kestrany ID. Check your connection and try again.");

  identity.set_script([](const testing::ScriptedRequest&) {
    testing::ScriptedAnswer answer{200, R"({"access_token":)"};
    // Here the head and the start of the body arrive and the rest does not, which leads to the
    // other text.
    answer.stall_body = true;
    return answer;
  });
  exchange_signin_code(app, "code", "verifier");
  EXPECT_EQ(results().at(0)["message"], "Kestrany ID returned an unreadable sign-in response.");

  // A failed save stores nothing and says why.
  identity.set_script([](const testing::ScriptedRequest&) {
    return testing::ScriptedAnswer{
        200, R"({"access_token":"at","refresh_token":"rt","expires_in":60,"user":{"id":"u"}})"};
  });
  // The exchange itself succeeds this time, so the failure can come just from saving.
  keyring->fail(testing::KeyringOp::Set, {keyring::KeyringFault::Locked, "the keyring is locked"});
  exchange_signin_code(app, "code", "verifier");
  EXPECT_EQ(results().at(0)["message"],
            "Could not save the Kestrany ID session to the system credential store: the keyring is "
            "locked");
  // Holds for the two transport failures above as well: nothing in this test stored a session.
  EXPECT_FALSE(session());
}

TEST_F(ExchangeTest, RedirectsAreFollowed) {
  identity.set_script([this](const testing::ScriptedRequest& request) {
    if (request.target == "/api/connect/token") {
      // The 307 sends the client to a second address on the same server, where the answer is
      // invalid_client. The message below can therefore come just from the redirected request.
      return testing::ScriptedAnswer{307, "", {"Location: " + identity.origin() + "/moved"}};
    }
    return testing::ScriptedAnswer{400, R"({"error":"invalid_client"})"};
  });
  exchange_signin_code(app, "code", "verifier");
  EXPECT_EQ(results().at(0)["message"],
            "This Tovrelin build is not registered with Kestrany ID yet.");
  // A 307 requires the method to be kept, so the second request must be a POST again and not turn
  // into a GET.
  EXPECT_EQ(identity.requests().at(1).method, "POST");
}

}  // namespace
}  // namespace tov::kestrany_id
