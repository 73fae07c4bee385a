// The token exchange and the account status against the loopback stand-ins over https: the
// identity service's real answers, the backend's filters and access rules, and a certificate
// that is trusted only through the test build's CA file.
#ifdef TOV_NODE

#include <gtest/gtest.h>

#include "kestrany_id/account_status.h"
#include "kestrany_id/token_exchange.h"
#include "signin_fixture.h"
#include "support/standin_process.h"

namespace tov::kestrany_id {
namespace {

class StandinsTest : public SigninFixture {
 protected:
  void SetUp() override {
    const Json& ready = standins.ready();
    setenv("TOVRELIN_IDENTITY_BASE_URL", ready["identity"].get<std::string>().c_str(), 1);
    setenv("TOVRELIN_BACKEND_BASE_URL", standins.backend_origin().c_str(), 1);
    setenv("TOVRELIN_BACKEND_PUBLISHABLE_KEY", standins.publishable_key().c_str(), 1);
    setenv("TOVRELIN_CA_FILE", standins.ca_file().c_str(), 1);
  }
  // The other variables are set again by each fixture constructor; this one is not, and would
  // carry over into later tests of the process.
  void TearDown() override { unsetenv("TOVRELIN_CA_FILE"); }

  std::string code_for(const std::string& verifier) {
    return standins.call({{"op", "code"}, {"verifier", verifier}})["code"];
  }
  std::string last_result() {
    // results() empties the event queue, so each call covers only what was emitted since the
    // previous one, and (none) shows that no result came.
    auto payloads = results();
    return payloads.empty() ? "(none)" : payloads.back().dump();
  }

  testing::StandinProcess standins{"https"};
};

TEST_F(StandinsTest, SignsInAndReadsTheProfileWithItsOrganization) {
  // The profile names org-1 and the organization row carries that id, which is how the status can
  // show an organization name.
  standins.call({{"op", "insert"},
                 {"table", "profiles"},
                 {"row",
                  {{"id", "user-1"},
                   {"display_name", "Ada"},
                   {"organization", "org-1"},
                   {"org_role", "member"},
                   {"solmarch_plus", true}}}});
  standins.call({{"op", "insert"},
                 {"table", "organizations"},
                 {"row", {{"id", "org-1"}, {"name", "Kestrany"}, {"logo_url", nullptr}}}});
  const std::string verifier(43, 'v');
  const std::string code = code_for(verifier);
  exchange_signin_code(app, code, verifier);
  ASSERT_EQ(last_result(), R"({"success":true,"message":null})");

  // The exchange has stored the session in this keyring, and the status is built from it.
  auto status = account_status_for(*keyring, unix_now_secs());
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ((*status)["userId"], "user-1");
  EXPECT_EQ((*status)["email"], "ada@example.test");
  EXPECT_EQ((*status)["profile"]["displayName"], "Ada");
  EXPECT_EQ((*status)["profile"]["solmarchPlus"], true);
  EXPECT_EQ((*status)["profile"]["organizationName"], "Kestrany");
  EXPECT_EQ((*status)["profile"]["role"], "member");

  // A code is good once; a wrong verifier is refused as well.
  exchange_signin_code(app, code, verifier);
  EXPECT_EQ(
      last_result(),
      R"({"success":false,"message":"This sign-in link expired or could not be verified. Please try again."})");
  // A fresh code is used so that the refusal comes from the wrong verifier and not from a spent
  // code.
  exchange_signin_code(app, code_for(verifier), std::string(43, 'w'));
  EXPECT_EQ(
      last_result(),
      R"({"success":false,"message":"This sign-in link expired or could not be verified. Please try again."})");
}

TEST_F(StandinsTest, TheTestAuthorityIsTrustedOnlyThroughItsFile) {
  // SetUp has set the variable, so it is removed before the exchange; the untrusted certificate is
  // then reported as a service that could not be reached.
  unsetenv("TOVRELIN_CA_FILE");
  const std::string verifier(43, 'v');
  exchange_signin_code(app, code_for(verifier), verifier);
  EXPECT_EQ(
      last_result(),
      R"({"success":false,"message":"Could not reach Kestrany ID. Check your connection and try again."})");
  EXPECT_FALSE(session());
}

TEST_F(StandinsTest, ARefusedTokenLeavesTheUserSignedInWithoutAProfile) {
  // The expiry lies 600 seconds ahead, so the session is not out of date and the refusal comes
  // from the backend not knowing the token.
  put_session({"at-not-issued", "rt", *unix_now_secs() + 600, {"user-1", std::nullopt}});
  auto status = account_status_for(*keyring, unix_now_secs());
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ((*status)["signedIn"], true);
  EXPECT_TRUE((*status)["profile"].is_null());
  // The refusal must not delete the stored session.
  EXPECT_TRUE(session());
}

}  // namespace
}  // namespace tov::kestrany_id

#endif
