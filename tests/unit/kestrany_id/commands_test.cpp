/*
 * Runs the sign-in, cancel, sign-out and account home commands against a fake keyring, with a tab
 * opener that records instead of opening. The tests follow what is left in the keyring after each
 * success or failure, which shows the order in which a command saves, opens and removes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "kestrany_id/pkce.h"
#include "kestrany_id/signin_commands.h"
#include "signin_fixture.h"

namespace tov::kestrany_id {
namespace {

class CommandsTest : public SigninFixture {
 protected:
  TabOpener opener(Status answer = ok_status()) {
    return [this, answer](App&, const std::string& window, const std::string& address) {
      // Recorded before the answer is returned, so a failing opener leaves an entry too.
      opened.push_back(window + " " + address);
      return answer;
    };
  }
  std::vector<std::string> opened;
};

TEST_F(CommandsTest, BeginLoginStoresThePendingLoginAndOpensTheLoginPage) {
  const auto before = *unix_now_secs();
  auto answer = begin_login(call("begin_login", "window-2", "window-2"), opener());
  ASSERT_TRUE(answer) << answer.message();
  EXPECT_TRUE(answer->is_null());
  auto stored = read_pending_login(*pending());
  ASSERT_TRUE(stored);
  // The start time is taken inside the command, so it is bounded by clock readings from before and
  // after the call.
  EXPECT_GE(stored->started_at, before);
  EXPECT_LE(stored->started_at, *unix_now_secs());
  ASSERT_EQ(opened.size(), 1u);
  // The challenge and the state must belong to the stored record, or the later callback could not
  // be matched and its code could not be exchanged.
  EXPECT_EQ(opened[0], "window-2 " + identity.origin() +
                           "/auth/connect/login?client_id=app.tovrelin.Browser"
                           "&redirect_uri=tovrelin%3A%2F%2Fauth%2Fcallback&code_challenge=" +
                           code_challenge(stored->verifier) + "&code_challenge_method=S256&state=" +
                           stored->state + "&response_type=code");

  // A second sign-in replaces the first one's record.
  ASSERT_TRUE(begin_login(call("begin_login"), opener()));
  EXPECT_NE(read_pending_login(*pending())->state, stored->state);
}

TEST_F(CommandsTest, BeginLoginFailures) {
  auto failed = begin_login(call("begin_login"), opener(make_error("window unavailable")));
  EXPECT_EQ(failed.message(), "Could not open Kestrany ID in a Tovrelin tab: window unavailable");
  // The record is saved before the tab opens, so a failed open has to take it back.
  EXPECT_FALSE(pending());

  keyring->fail(testing::KeyringOp::Set, {keyring::KeyringFault::Unavailable, "no session bus"});
  EXPECT_EQ(begin_login(call("begin_login"), opener()).message(),
            "The system credential store is unavailable: no session bus");
  // The one entry comes from the failing opener at the top of this test.
  EXPECT_EQ(opened.size(), 1u);  // the failed save opened nothing

  keyring->heal();
  // A base address that already carries a path is refused.
  setenv("TOVRELIN_IDENTITY_BASE_URL", "https://id.example/with/path", 1);
  EXPECT_EQ(begin_login(call("begin_login"), opener()).message(),
            "Kestrany ID login URL is invalid");
}

TEST_F(CommandsTest, SignOutAndCancel) {
  EXPECT_TRUE(sign_out(call("sign_out"))->is_null());  // nothing stored
  put_session({"at", "rt", 1, {"u", std::nullopt}});
  put_pending("s", 1);
  EXPECT_EQ(sign_out(call("sign_out", "main", "tab-3")).message(),
            "this command is only available to the browser's own interface");
  EXPECT_TRUE(session());

  // The session goes first. With just the pending removal failing, the user is signed out and the
  // message says what remains.
  keyring->fail(testing::KeyringOp::Remove, keyring_failure("refused"), kPendingAccount);
  EXPECT_EQ(sign_out(call("sign_out")).message(),
            "Signed out, but could not clear pending sign-in state: Could not clear secure sign-in "
            "state: refused");
  EXPECT_FALSE(session());
  EXPECT_TRUE(pending());

  keyring->heal();
  put_session({"at", "rt", 1, {"u", std::nullopt}});
  // When the session itself cannot be removed, sign-out stops there and leaves the pending login
  // alone.
  keyring->fail(testing::KeyringOp::Remove, keyring_failure("refused"), kSessionAccount);
  EXPECT_EQ(sign_out(call("sign_out")).message(),
            "Could not remove the Kestrany ID session from the system credential store: refused");
  EXPECT_TRUE(session());
  EXPECT_TRUE(pending());

  keyring->heal();
  // Unlike sign_out, this accepts a call from a tab. It clears the pending login, leaves the
  // session, and succeeds again when nothing is pending.
  EXPECT_TRUE(cancel_login(call("cancel_login", "main", "tab-3"))->is_null());
  EXPECT_FALSE(pending());
  EXPECT_TRUE(session());
  EXPECT_TRUE(cancel_login(call("cancel_login"))->is_null());
}

TEST_F(CommandsTest, AccountHomeOpensInTheCallingWindow) {
  ASSERT_TRUE(open_kestrany_id_home(call("open_kestrany_id_home"), opener()));
  EXPECT_EQ(opened, (std::vector<std::string>{"main " + identity.origin() + "/id/home"}));
  EXPECT_EQ(
      open_kestrany_id_home(call("open_kestrany_id_home", "main", "tab-1"), opener()).message(),
      "this command is only available to the browser's own interface");
  // The opener's error passes through unchanged, while begin_login puts its own text in front.
  EXPECT_EQ(
      open_kestrany_id_home(call("open_kestrany_id_home"), opener(make_error("window unavailable")))
          .message(),
      "window unavailable");
}

}  // namespace
}  // namespace tov::kestrany_id
