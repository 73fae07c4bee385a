/*
 * Checks the account status answer against a scripted profile server and a keyring whose
 * operations can be made to fail. SetUp stores a live session, serve() scripts the server, and
 * status() runs the command and flattens its result to one string, so success and failure compare
 * the same way. The keyring and the server's request log are shared state: tests read them
 * afterwards to see whether a session survived and whether the network was used. Injected keyring
 * failures stay in force until heal().
 */
#include <gtest/gtest.h>

#include "kestrany_id/account_status.h"
#include "kestrany_id/signin_commands.h"
#include "signin_fixture.h"

namespace tov::kestrany_id {
namespace {

class AccountTest : public SigninFixture {
 protected:
  void SetUp() override {
    put_session({"at", "rt", *unix_now_secs() + 3600, {"abc", "ada@example.test"}});
  }
  // Profiles and organizations answered from these texts (status 200 unless set).
  void serve(std::string profiles, std::string organizations = "[]", int profile_status = 200) {
    // Captures by copy because the script runs later, when the command sends its requests and the
    // parameters of serve() are gone.
    backend.set_script([=](const testing::ScriptedRequest& request) {
      if (request.target.rfind("/rest/v1/profiles?", 0) == 0)
        return testing::ScriptedAnswer{profile_status, profiles};
      if (request.target.rfind("/rest/v1/organizations?", 0) == 0)
        return testing::ScriptedAnswer{200, organizations};
      // A request to an unexpected address gets a 404, so it does not pass for a good answer.
      return testing::ScriptedAnswer{404, "[]"};
    });
  }
  std::string status() {
    auto answer = account_status(call("account_status"));
    return answer ? answer->dump() : "error: " + answer.message();
  }
  const std::string signed_out =
      R"({"signedIn":false,"userId":null,"email":null,"expiresAt":null,"profile":null})";
  std::string signed_in(const std::string& profile) {
    // The expiry is read back from the stored session, since SetUp derives it from the clock. A
    // session must be stored when this is called, as the result of session() is dereferenced
    // unchecked.
    return R"({"signedIn":true,"userId":"abc","email":"ada@example.test","expiresAt":)" +
           std::to_string(read_stored_session_text(*session())->expires_at) + R"(,"profile":)" +
           profile + "}";
  }
};

TEST_F(AccountTest, ProfileAndOrganization) {
  serve(R"([{"display_name":"Ada","avatar_url":null,"country":"NO","solmarch_plus":true,)"
        R"("organization":"org-1","org_role":"admin","extra":1}])",
        R"([{"name":"Kestrany","logo_url":"https://logo.example/k.png"}])");
  // The profile text has no "deactivated" and an unknown "extra": the first reads as false, the
  // second is dropped.
  EXPECT_EQ(status(), signed_in(R"({"displayName":"Ada","avatarUrl":null,"country":"NO",)"
                                R"("solmarchPlus":true,"deactivated":false,)"
                                R"("organizationName":"Kestrany",)"
                                R"("organizationLogoUrl":"https://logo.example/k.png",)"
                                R"("role":"admin","organizationId":"org-1"})"));
  auto requests = backend.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The commas of the select list are expected percent-encoded as %2C, and the organization
  // request must come second because its id is taken from the profile.
  EXPECT_EQ(requests[0].target,
            "/rest/v1/profiles?id=eq.abc&select=display_name%2Cavatar_url%2Ccountry%2C"
            "solmarch_plus%2Cdeactivated%2Corganization%2Corg_role&limit=1");
  EXPECT_EQ(requests[0].headers["apikey"], "pk_test_key");
  EXPECT_EQ(requests[0].headers["authorization"], "Bearer at");
  EXPECT_EQ(requests[1].target,
            "/rest/v1/organizations?id=eq.org-1&select=name%2Clogo_url&limit=1");
}

TEST_F(AccountTest, ProfileAnswersToTheirTexts) {
  const std::string no_profile = signed_in("null");
  const std::string plain = signed_in(
      R"({"displayName":null,"avatarUrl":null,"country":null,"solmarchPlus":false,)"
      R"("deactivated":false,"organizationName":null,"organizationLogoUrl":null,"role":null,)"
      R"("organizationId":null})");
  struct Case {
    std::string profiles;
    std::string organizations;
    int status;
    std::string answer;
  };
  // An HTTP error status or an empty list still means signed in, with a null profile. A 200 whose
  // text cannot be read is an error instead: bad JSON, a number for country, or a repeated key. A
  // profile naming an organization also needs that organization to be found and to have a name.
  const Case cases[] = {
      {"[]", "[]", 401, no_profile},
      {"[]", "[]", 500, no_profile},
      {"[]", "[]", 200, no_profile},
      {R"([{"org_role":"admin","organization":null,"solmarch_plus":null,"deactivated":null}])",
       "[]", 200, plain},
      {"not json", "[]", 200, "error: Kestrany ID returned an unreadable profile."},
      {R"([{"country":5}])", "[]", 200, "error: Kestrany ID returned an unreadable profile."},
      {R"([{"country":"a","country":"b"}])", "[]", 200,
       "error: Kestrany ID returned an unreadable profile."},
      {R"([{"organization":"o"}])", "[]", 200, "error: Kestrany ID organization was not found."},
      {R"([{"organization":"o"}])", R"([{"logo_url":"x"}])", 200,
       "error: Kestrany ID returned unreadable organization information."},
  };
  for (const auto& c : cases) {
    serve(c.profiles, c.organizations, c.status);
    EXPECT_EQ(status(), c.answer) << c.profiles << " " << c.status;
    // None of these answers may cost the user the stored session.
    EXPECT_TRUE(session()) << c.profiles;
  }
}

TEST_F(AccountTest, ExpiredOrDeactivatedSessionsEnd) {
  serve(R"([{"deactivated":true}])");
  EXPECT_EQ(status(), signed_out);
  EXPECT_FALSE(session());

  const auto now = *unix_now_secs();
  // Expiry equal to the current second already counts as expired.
  put_session({"at", "rt", now, {"abc", std::nullopt}});
  EXPECT_EQ(status(), signed_out);
  EXPECT_FALSE(session());
  EXPECT_EQ(backend.requests().size(), 1u);  // only the deactivated profile was asked for

  put_session({"at", "rt", now, {"abc", std::nullopt}});
  // The failing removal stays in force for both cases below. The expired session and the
  // deactivated profile each reach it by their own path, hence the two different texts.
  keyring->fail(testing::KeyringOp::Remove, keyring_failure("refused"));
  EXPECT_EQ(status(), "error: Could not clear the expired Kestrany ID session: refused");
  put_session({"at", "rt", now + 3600, {"abc", std::nullopt}});
  EXPECT_EQ(status(), "error: Could not sign out the deactivated Kestrany ID: refused");
}

TEST_F(AccountTest, SignedOutLockedAndUnreachable) {
  keyring->heal();
  ASSERT_TRUE(keyring->remove(signin_service(), kSessionAccount));
  EXPECT_EQ(status(), signed_out);
  keyring->fail(testing::KeyringOp::Get, {keyring::KeyringFault::Locked, "the keyring is locked"});
  EXPECT_EQ(status(),
            "error: Could not read the Kestrany ID session from the system credential store: the "
            "keyring is locked");
  // Storing still works while reads fail. The 60 seconds left keep the session from counting as
  // expired, so the command goes on to the server.
  put_session({"at", "rt", *unix_now_secs() + 60, {"abc", std::nullopt}});
  keyring->heal();
  backend.set_script([](const testing::ScriptedRequest&) {
    testing::ScriptedAnswer answer;
    answer.delay_head = true;
    return answer;
  });
  // No answer at all is an error, unlike the 401 and 500 answers above, which give a null profile.
  EXPECT_EQ(status(), "error: Could not load Kestrany ID profile.");
}

TEST_F(AccountTest, OnlyTheOwnInterfacePasses) {
  auto refused = account_status(call("account_status", "main", "tab-1"));
  EXPECT_EQ(refused.message(), "this command is only available to the browser's own interface");
  // Two matching labels are not enough for this command: window-9 is refused just like a tab.
  EXPECT_EQ(account_status(call("account_status", "window-9", "window-9")).message(),
            "this command is only available to the browser's own interface");
  EXPECT_TRUE(backend.requests().empty());
}

}  // namespace
}  // namespace tov::kestrany_id
