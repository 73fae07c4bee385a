// The keyring's unlock prompt as the commands and the callback meet it: reads park instead of
// waiting, one prompt answers them all, a decline is remembered until the user acts, and a
// page's own navigation never raises it.

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "core/command.h"
#include "kestrany_id/signin_callback.h"
#include "kestrany_id/signin_commands.h"
#include "kestrany_id/unlock_prompt.h"
#include "signin_fixture.h"

namespace tov::kestrany_id {
namespace {

constexpr const char* kLockedRead =
    "Could not read the Kestrany ID session from the system credential store: the keyring "
    "holding this entry is locked";

class UnlockPromptTest : public SigninFixture {
 protected:
  UnlockPromptTest() { register_kestrany_id_commands(table); }

  // Dispatches a command; its answer lands in the returned slot when it comes.
  std::shared_ptr<std::optional<CommandResult>> send(const std::string& name,
                                                     Json args = Json::object()) {
    auto answer = std::make_shared<std::optional<CommandResult>>();
    Call c = call(name);
    c.args = std::move(args);
    EXPECT_TRUE(
        dispatch(table, std::move(c), [answer](CommandResult r) { *answer = std::move(r); }));
    return answer;
  }

  CommandTable table;
};

TEST_F(UnlockPromptTest, ReadsWaitingForThePromptHoldNoThreadAndOneAnswerServesThemAll) {
  keyring->lock_behind_prompt();
  // Tasks run inline here: a read that waited for the prompt on its thread would never return.
  std::vector<std::shared_ptr<std::optional<CommandResult>>> answers;
  for (int i = 0; i < 20; ++i) answers.push_back(send("account_status"));
  for (const auto& answer : answers) EXPECT_FALSE(answer->has_value());
  EXPECT_EQ(keyring->prompts_raised(), 1);

  ASSERT_TRUE(keyring->answer_prompt(false));
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer->has_value());
    ASSERT_FALSE(**answer);
    EXPECT_EQ((*answer)->message(), kLockedRead);
  }
  EXPECT_EQ(keyring->prompts_raised(), 1);
}

TEST_F(UnlockPromptTest, AnUnlockAnswersTheWaitingReadsWithTheEntry) {
  keyring->lock_behind_prompt();
  auto first = send("account_status");
  auto second = send("account_status");
  ASSERT_TRUE(keyring->answer_prompt(true));
  for (const auto& answer : {first, second}) {
    ASSERT_TRUE(answer->has_value());
    ASSERT_TRUE(**answer) << (*answer)->message();
    EXPECT_EQ((***answer)["signedIn"], false);
  }
  EXPECT_EQ(keyring->prompts_raised(), 1);
}

TEST_F(UnlockPromptTest, IdenticalReadsParkedBehindThePromptRunAgainOnceAndAllAreAnswered) {
  // What one read costs the keyring.
  send("account_status");
  const int per_read = keyring->calls(testing::KeyringOp::Get);
  ASSERT_GT(per_read, 0);

  keyring->lock_behind_prompt();
  // A window's timer ticks many times while the prompt is up; a read with other arguments is
  // another read.
  std::vector<std::shared_ptr<std::optional<CommandResult>>> answers;
  for (int i = 0; i < 20; ++i) answers.push_back(send("account_status"));
  answers.push_back(send("account_status", {{"retry", true}}));
  for (const auto& answer : answers) EXPECT_FALSE(answer->has_value());

  ASSERT_TRUE(keyring->answer_prompt(true));
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer->has_value());
    ASSERT_TRUE(**answer) << (*answer)->message();
    EXPECT_EQ((***answer)["signedIn"], false);
  }
  // One run again per distinct read, not one per tick.
  EXPECT_EQ(keyring->calls(testing::KeyringOp::Get), per_read * 3);
  EXPECT_EQ(keyring->prompts_raised(), 1);

  // Once answered, the same read runs on its own again.
  send("account_status");
  EXPECT_EQ(keyring->calls(testing::KeyringOp::Get), per_read * 4);
}

TEST_F(UnlockPromptTest, ADeclineIsRememberedUntilTheUserActs) {
  keyring->lock_behind_prompt();
  send("account_status");
  ASSERT_TRUE(keyring->answer_prompt(false));

  // Reads on a timer fail at once, with the keyring's own words, and raise nothing.
  for (int i = 0; i < 3; ++i) {
    auto answer = send("account_status");
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->message(), kLockedRead);
  }
  EXPECT_EQ(send("account_status", {{"retry", false}})->value().message(), kLockedRead);
  EXPECT_EQ(keyring->prompts_raised(), 1);

  // Each act of the user may raise it again; declined again, it is remembered again.
  struct Act {
    const char* name;
    Json args;
  };
  const std::vector<Act> acts = {{"account_status", {{"retry", true}}},
                                 {"begin_login", Json::object()},
                                 {"sign_out", Json::object()}};
  int raised = 1;
  for (const auto& act : acts) {
    auto answer = send(act.name, act.args);
    EXPECT_FALSE(answer->has_value()) << act.name;
    EXPECT_EQ(keyring->prompts_raised(), ++raised) << act.name;
    ASSERT_TRUE(keyring->answer_prompt(false)) << act.name;
    // The act ran again once the prompt was answered; running again is no new act.
    ASSERT_TRUE(answer->has_value()) << act.name;
    EXPECT_FALSE(**answer) << act.name;
    EXPECT_FALSE(keyring->prompt_showing()) << act.name;
    EXPECT_EQ(send("account_status")->value().message(), kLockedRead);
    EXPECT_EQ(keyring->prompts_raised(), raised) << act.name;
  }
}

TEST_F(UnlockPromptTest, ARetryThatIsNotABooleanIsRefused) {
  auto answer = send("account_status", {{"retry", "yes"}});
  ASSERT_TRUE(answer->has_value());
  EXPECT_FALSE(**answer);
  EXPECT_EQ(keyring->prompts_raised(), 0);
}

TEST_F(UnlockPromptTest, APagesOwnNavigationToTheCallbackNeverPrompts) {
  put_pending("s1", *unix_now_secs());
  keyring->lock_behind_prompt();
  handle_page_callback(app, "tovrelin://auth/callback?code=c&state=s1", CallbackRoad::PageOnItsOwn);
  EXPECT_EQ(keyring->prompts_raised(), 0);
  EXPECT_FALSE(keyring->prompt_showing());
  EXPECT_TRUE(results().empty());
  EXPECT_TRUE(pending());

  // The user's own click on such a link may ask; the handling waits for the answer holding no
  // thread, and a decline is reported in the keyring's words.
  handle_page_callback(app, "tovrelin://auth/callback?code=c&state=s1", CallbackRoad::PageByUser);
  EXPECT_EQ(keyring->prompts_raised(), 1);
  EXPECT_TRUE(results().empty());
  ASSERT_TRUE(keyring->answer_prompt(false));
  auto reported = results();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0]["message"],
            "Could not read secure sign-in state: the keyring holding this entry is locked");
}

TEST_F(UnlockPromptTest, WorkOutsideAnyParkableTaskWaitsForTheAnswerOnItsThread) {
  keyring->lock_behind_prompt();
  keyring->put(signin_service(), kSessionAccount, "kept");
  std::optional<keyring::KeyringResult<std::string>> read;
  std::thread reader([&] { read = keyring->get(signin_service(), kSessionAccount); });
  // The prompt is up once it has been raised with its answer slot, not merely marked as showing:
  // between the two, there is nothing yet to answer.
  while (keyring->prompts_raised() == 0) std::this_thread::yield();
  ASSERT_TRUE(keyring->answer_prompt(true));
  reader.join();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, "kept");
}

TEST_F(UnlockPromptTest, WithoutPromptingALockedKeyringFailsAtOnce) {
  keyring->lock_behind_prompt();
  keyring::PromptlessKeyring promptless(*keyring);
  auto read = promptless.get(signin_service(), kSessionAccount);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().fault, keyring::KeyringFault::Locked);
  EXPECT_EQ(keyring->prompts_raised(), 0);
}

}  // namespace
}  // namespace tov::kestrany_id
