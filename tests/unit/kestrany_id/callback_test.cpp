/*
 * Drives sign-in callback addresses through the two entry points, deep links and page navigation,
 * and checks what is reported, whether a window is raised and whether the pending login survives.
 * A test first stores a pending login with a state such as "s1", then hands over an address whose
 * state must match it. results() gives the reports made since it was last called, so each step
 * must collect its own before the next one runs.
 */
#include <gtest/gtest.h>

#include "kestrany_id/signin_callback.h"
#include "signin_fixture.h"

namespace tov::kestrany_id {
namespace {

constexpr const char* kCallback = "tovrelin://auth/callback";

class CallbackTest : public SigninFixture {
 protected:
  // The message of the one report a callback gave; "(none)" when it reported nothing.
  std::string report_of(const std::string& url) {
    // Fits failing callbacks alone: a success report has a null message and would break the checks
    // below.
    handle_deep_link_url(app, url);
    auto payloads = results();
    if (payloads.empty()) return "(none)";
    EXPECT_EQ(payloads.size(), 1u);
    EXPECT_FALSE(payloads[0]["success"].get<bool>());
    return payloads[0]["message"].get<std::string>();
  }
  std::uint64_t now() const { return *unix_now_secs(); }
};

TEST_F(CallbackTest, AddressesThatAreNotTheCallbackAreIgnored) {
  put_pending("s1", now());
  // These differ from the callback in host, path, port, user part, fragment or length, or are no
  // address. In the long one the fixed text takes 39 bytes: 24 for the address and 15 for
  // "?state=s1&code=". With 8193 - 39 = 8154 letters it is one byte over the limit.
  const std::string ignored[] = {
      "tovrelin://newtab",
      "tovrelin://auth/other?code=c&state=s1",
      "tovrelin://auth:99/callback?code=c&state=s1",
      "tovrelin://u@auth/callback?code=c&state=s1",
      "tovrelin://auth/callback?code=c&state=s1#f",
      std::string(kCallback) + "?state=s1&code=" + std::string(8193 - 39, 'c'),
      "not an address",
  };
  ASSERT_EQ(ignored[5].size(), 8193u);
  for (const auto& url : ignored) EXPECT_EQ(report_of(url), "(none)") << url;
  // An ignored address must leave the waiting sign-in usable and raise no window.
  EXPECT_TRUE(pending());
  EXPECT_TRUE(app.fake_shell.calls.empty());
  // Exactly 8192 bytes is still the callback.
  EXPECT_EQ(report_of(std::string(kCallback) + "?state=s1&code=" + std::string(8192 - 39, 'c')),
            "Kestrany ID could not complete sign-in. Please try again.");
  // The longest accepted address went on to the exchange, which failed, and the pending login was
  // used up on the way.
  EXPECT_FALSE(pending());
}

TEST_F(CallbackTest, FailureTable) {
  const std::uint64_t fresh = now();
  struct Case {
    std::string query;
    std::string text;
    bool pending_kept;
  };
  // The cases show the order of the checks. Repeated names come first, even unknown ones like x,
  // then the state, then error, where an empty value still counts as an error. Up to there the
  // pending login is kept. It is gone once a matching answer without an error turns out to have no
  // code.
  const Case cases[] = {
      {"code=c&state=s1&code=d",
       "Kestrany ID returned an ambiguous sign-in response. Please try again.", true},
      {"x=1&state=s1&x=2", "Kestrany ID returned an ambiguous sign-in response. Please try again.",
       true},
      {"code=c", "Kestrany ID returned an invalid sign-in response. Please start again.", true},
      {"code=c&state=s2", "Kestrany ID returned an invalid sign-in response. Please start again.",
       true},
      {"error=access_denied&state=s1", "Sign-in was cancelled. You can try again when ready.",
       true},
      {"error=server_error&state=s1", "Kestrany ID could not complete sign-in. Please try again.",
       true},
      {"error=&code=c&state=s1", "Kestrany ID could not complete sign-in. Please try again.", true},
      {"code=&state=s1", "Kestrany ID did not return an authorization code. Please try again.",
       false},
      {"state=s1", "Kestrany ID did not return an authorization code. Please try again.", false},
  };
  for (const auto& c : cases) {
    // Stored anew for each case, because the last two remove it.
    put_pending("s1", fresh);
    EXPECT_EQ(report_of(std::string(kCallback) + "?" + c.query), c.text) << c.query;
    EXPECT_EQ(pending().has_value(), c.pending_kept) << c.query;
  }
  EXPECT_TRUE(identity.requests().empty());  // no exchange started
}

TEST_F(CallbackTest, ExpiryAndAbsenceReadAsExpired) {
  const std::string expired = "This sign-in request has expired. Please try again.";
  // With nothing pending, even access_denied reads as expired: the pending login is looked up
  // before the error is considered.
  EXPECT_EQ(report_of(std::string(kCallback) + "?error=access_denied&state=s1"), expired);
  put_pending("s1", now() - 700);
  EXPECT_EQ(report_of(std::string(kCallback) + "?code=c&state=s1"), expired);
  // A pending login found to be too old is removed, not left for another try.
  EXPECT_FALSE(pending());
  // The failure brings the main window forward.
  EXPECT_EQ(app.fake_shell.calls,
            (std::vector<std::string>{"show main", "focus main", "show main", "focus main"}));
  app.fake_shell.windows.clear();  // main closed: still reported, nothing shown
  app.fake_shell.calls.clear();
  EXPECT_EQ(report_of(std::string(kCallback) + "?code=c&state=s1"), expired);
  EXPECT_TRUE(app.fake_shell.calls.empty());
}

// Any page can navigate to the callback address: with no sign-in waiting it says nothing and
// raises nothing, however often it comes; a page's own navigation never raises a window.
TEST_F(CallbackTest, APagesCallbackWithNoSignInWaitingIsDroppedQuietly) {
  const std::string url = std::string(kCallback) + "?code=c&state=s1";
  const std::string ambiguous = std::string(kCallback) + "?code=c&code=d";
  for (auto road : {CallbackRoad::PageOnItsOwn, CallbackRoad::PageByUser}) {
    for (int i = 0; i < 3; ++i) {
      // The ambiguous address would be reported as such if a sign-in were waiting, so silence here
      // shows that the pending login is checked first.
      handle_page_callback(app, url, road);
      handle_page_callback(app, ambiguous, road);
    }
  }
  put_pending("s1", now() - 700);  // too old: nothing waits any more
  handle_page_callback(app, url, CallbackRoad::PageOnItsOwn);
  EXPECT_TRUE(results().empty());
  EXPECT_TRUE(app.fake_shell.calls.empty());
  EXPECT_TRUE(identity.requests().empty());

  // While one waits, a page's answer is reported; only the user's gesture raises the window.
  put_pending("s1", now());
  // A wrong state is reported but does not use up the pending login, so the next call still finds
  // one waiting.
  handle_page_callback(app, std::string(kCallback) + "?code=c&state=wrong",
                       CallbackRoad::PageOnItsOwn);
  auto payloads = results();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0]["message"],
            "Kestrany ID returned an invalid sign-in response. Please start again.");
  EXPECT_TRUE(app.fake_shell.calls.empty());
  handle_page_callback(app, std::string(kCallback) + "?error=access_denied&state=s1",
                       CallbackRoad::PageByUser);
  payloads = results();
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0]["message"], "Sign-in was cancelled. You can try again when ready.");
  EXPECT_EQ(app.fake_shell.calls, (std::vector<std::string>{"show main", "focus main"}));
  EXPECT_TRUE(pending());
}

TEST_F(CallbackTest, AKeyringFailureIsReportedInItsOwnWords) {
  put_pending("s1", now());
  keyring->fail(testing::KeyringOp::Get, {keyring::KeyringFault::Locked, "the keyring is locked"});
  EXPECT_EQ(report_of(std::string(kCallback) + "?code=c&state=s1"),
            "Could not read secure sign-in state: the keyring is locked");
}

TEST_F(CallbackTest, TheSameCallbackTwiceExchangesOnce) {
  put_pending("s1", now());
  identity.set_script([](const testing::ScriptedRequest&) {
    return testing::ScriptedAnswer{
        200, R"({"access_token":"at","refresh_token":"rt","expires_in":60,"user":{"id":"u"}})"};
  });
  const std::string url = std::string(kCallback) + "?code=the+code%21&state=s1";
  // The first call takes the pending login, so the second finds none and reads as expired. A code
  // therefore cannot be sent twice.
  handle_deep_link_url(app, url);
  handle_deep_link_url(app, url);
  auto payloads = results();
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[0].dump(), R"({"success":true,"message":null})");
  EXPECT_EQ(payloads[1]["message"], "This sign-in request has expired. Please try again.");
  auto requests = identity.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The code arrives form-encoded: "the+code%21" becomes "the code!". The verifier comes from the
  // stored pending login, not from the address.
  EXPECT_EQ(
      requests[0].body,
      R"({"grant_type":"authorization_code","code":"the code!","code_verifier":"verifier-s1",)"
      R"("client_id":"app.tovrelin.Browser","redirect_uri":"tovrelin://auth/callback"})");
  EXPECT_TRUE(session());
}

}  // namespace
}  // namespace tov::kestrany_id
