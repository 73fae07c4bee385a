/*
 * Checks how sign-in records travel between structs, JSON text and an in-memory keyring, and which
 * message each failure gives. The first tests use the text functions alone; the later ones seed or
 * break the keyring, call the read, save, consume or clear functions, then look at the stored
 * entry directly. Injected faults stay in force until healed or replaced, so statement order
 * matters within a test.
 */
#include <gtest/gtest.h>

#include "kestrany_id/signin_keyring.h"
#include "kestrany_id/signin_records.h"
#include "support/memory_keyring.h"

namespace tov::kestrany_id {
namespace {

using testing::KeyringOp;
using testing::MemoryKeyring;

constexpr const char* kExpired = "This sign-in request has expired. Please try again.";
constexpr const char* kInvalid =
    "Kestrany ID returned an invalid sign-in response. Please start again.";

TEST(SigninRecords, WriteCompactInOrderAndReadBack) {
  // An absent email is written as an explicit null, and comparing with literal text also fixes the
  // member order and the lack of spaces.
  StoredSession session{"at", "rt", 1700000000, {"user-1", std::nullopt}};
  EXPECT_EQ(stored_session_json(session),
            R"({"access_token":"at","refresh_token":"rt","expires_at":1700000000,)"
            R"("user":{"id":"user-1","email":null}})");
  EXPECT_EQ(*read_stored_session_text(stored_session_json(session)), session);
  session.user.email = "ada@example.test";
  EXPECT_EQ(*read_stored_session_text(stored_session_json(session)), session);
  EXPECT_EQ(pending_login_json({"v", "s", 12}), R"({"verifier":"v","state":"s","started_at":12})");
}

TEST(SigninRecords, ReadingRules) {
  // Member order, surrounding spaces and unknown members do not matter when reading.
  EXPECT_TRUE(read_pending_login(R"( {"started_at":1,"x":[1],"state":"s","verifier":"v"} )"));
  // Each text breaks one rule: a missing or repeated member, a negative, fractional or too large
  // time (18446744073709551616 is 2^64, one past the unsigned 64-bit maximum), a null state,
  // trailing text, or an array instead of an object.
  const char* unreadable_logins[] = {
      R"({"verifier":"v","state":"s"})",
      R"({"verifier":"v","state":"s","state":"t","started_at":1})",
      R"({"verifier":"v","state":"s","started_at":-1})",
      R"({"verifier":"v","state":"s","started_at":1.5})",
      R"({"verifier":"v","state":"s","started_at":18446744073709551616})",
      R"({"verifier":"v","state":null,"started_at":1})",
      R"({"verifier":"v","state":"s","started_at":1} x)",
      R"([])",
  };
  for (const char* text : unreadable_logins) EXPECT_FALSE(read_pending_login(text)) << text;

  auto no_email = read_stored_session_text(
      R"({"user":{"id":"u"},"expires_at":5,"refresh_token":"r","access_token":"a"})");
  ASSERT_TRUE(no_email);
  EXPECT_EQ(no_email->user.email, std::nullopt);
  // Unlike the email, the user id is required, and an email that is present must be a string or
  // null.
  EXPECT_FALSE(read_stored_session_text(
      R"({"user":{"email":"e"},"expires_at":5,"refresh_token":"r","access_token":"a"})"));
  EXPECT_FALSE(read_stored_session_text(
      R"({"user":{"id":"u","email":3},"expires_at":5,"refresh_token":"r","access_token":"a"})"));
  EXPECT_FALSE(
      read_stored_session_text(R"({"user":{"id":"u"},"expires_at":5,"access_token":"a"})"));
}

class ConsumeTest : public ::testing::Test {
 protected:
  void put(const std::string& state, std::uint64_t started_at) {
    keyring.put(signin_service(), kPendingAccount, pending_login_json({"ver", state, started_at}));
  }
  bool stored() const { return keyring.peek(signin_service(), kPendingAccount).has_value(); }
  // Folds the result into one string: a success reads ok:ver, a failure gives its message. With
  // keep true a successful call leaves the entry stored.
  std::string consume(const std::string& state, bool keep, std::uint64_t now) {
    auto got = consume_pending_login(keyring, state, keep, now);
    return got ? "ok:" + got->verifier : got.message();
  }
  MemoryKeyring keyring;
};

TEST_F(ConsumeTest, AgeAndState) {
  put("state-1", 1000);
  EXPECT_EQ(consume("state-1", true, 1600), "ok:ver");  // exactly 600 seconds
  EXPECT_EQ(consume("state-1", true, 900), "ok:ver");   // started in the future: age 0
  // Empty, shortened, different and lengthened states are all refused; these calls keep the entry,
  // so one stored login serves them all.
  EXPECT_EQ(consume("", true, 1000), kInvalid);
  EXPECT_EQ(consume("state-", true, 1000), kInvalid);
  EXPECT_EQ(consume("state-2", true, 1000), kInvalid);
  EXPECT_EQ(consume("state-1x", true, 1000), kInvalid);
  EXPECT_TRUE(stored());
  EXPECT_EQ(consume("state-1", false, 1601), kExpired);  // 601 seconds: deleted
  EXPECT_FALSE(stored());
  EXPECT_EQ(consume("state-1", false, 1000), kExpired);  // nothing stored

  put("", 1000);  // an empty stored state never matches either
  // keep is false here, yet the mismatch leaves the entry in place.
  EXPECT_EQ(consume("", false, 1000), kInvalid);
  EXPECT_TRUE(stored());

  put("s", 1000);
  EXPECT_EQ(consume("s", false, 1000), "ok:ver");
  EXPECT_EQ(consume("s", false, 1000), kExpired);
  // A clock before the epoch counts as the end of time.
  put("s", 1000);
  EXPECT_EQ(consume_pending_login(keyring, "s", false, std::nullopt).message(), kExpired);
}

TEST_F(ConsumeTest, KeyringFailuresKeepTheirWording) {
  keyring.put(signin_service(), kPendingAccount, "{not json");
  EXPECT_EQ(consume("s", false, 1), "The pending sign-in state is unreadable. Please start again.");
  EXPECT_TRUE(stored());

  put("s", 1000);
  // At 1000 the login has age 0 and matches, yet a failed removal withholds the verifier; at 5000
  // its age is 4000, past the 600 limit, so the same fault is worded as clearing an expired state.
  keyring.fail(KeyringOp::Remove, {keyring::KeyringFault::Failed, "disk full"});
  EXPECT_EQ(consume("s", false, 1000), "Could not consume secure sign-in state: disk full");
  EXPECT_EQ(consume("s", false, 5000), "Could not clear expired sign-in state: disk full");
  EXPECT_EQ(clear_pending_login(keyring).message(),
            "Could not clear secure sign-in state: disk full");
  keyring.fail(KeyringOp::Get, {keyring::KeyringFault::Locked, "the keyring is locked"});
  EXPECT_EQ(consume("s", false, 1000),
            "Could not read secure sign-in state: the keyring is locked");
  keyring.fail(KeyringOp::Get, {keyring::KeyringFault::Unavailable, "no bus"});
  EXPECT_EQ(consume("s", false, 1000), "The system credential store is unavailable: no bus");
  keyring.heal();
  EXPECT_TRUE(clear_pending_login(keyring));
  EXPECT_TRUE(clear_pending_login(keyring));  // nothing left: still fine
}

TEST(StoredSessionKeyring, MissingIsSignedOutOtherFailuresAreErrors) {
  MemoryKeyring keyring;
  auto none = read_stored_session(keyring);
  // The outer result tells whether the read worked, the inner optional whether a session exists.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  StoredSession session{"at", "rt", 99, {"u", "e"}};
  ASSERT_TRUE(save_stored_session(keyring, session));
  EXPECT_EQ(**read_stored_session(keyring), session);

  // Valid JSON that lacks required members counts as unreadable, and the entry stays stored.
  keyring.put(signin_service(), kSessionAccount, R"({"access_token":"a"})");
  EXPECT_EQ(read_stored_session(keyring).message(),
            "The Kestrany ID session in the system credential store is unreadable. Sign in again.");
  EXPECT_TRUE(keyring.peek(signin_service(), kSessionAccount));

  keyring.fail(KeyringOp::Get, {keyring::KeyringFault::Locked, "the keyring is locked"});
  EXPECT_EQ(read_stored_session(keyring).message(),
            "Could not read the Kestrany ID session from the system credential store: the keyring "
            "is locked");
  keyring.fail(KeyringOp::Set, {keyring::KeyringFault::Failed, "refused"});
  EXPECT_EQ(save_stored_session(keyring, session).message(),
            "Could not save the Kestrany ID session to the system credential store: refused");
  EXPECT_EQ(save_pending_login(keyring, "{}").message(),
            "Could not securely prepare sign-in: refused");
  // The byte 0xff never occurs in valid UTF-8, so the session cannot be prepared as JSON; healing
  // first keeps the injected Set fault from being the cause.
  std::string bad_utf8 = "\xff";
  keyring.heal();
  EXPECT_EQ(save_stored_session(keyring, {bad_utf8, "r", 1, {"u", {}}}).message(),
            "Could not prepare the Kestrany ID session for secure storage.");
}

TEST(StateComparison, EqualLengthAndBytesOnly) {
  EXPECT_TRUE(states_match("abc", "abc"));
  EXPECT_FALSE(states_match("abd", "abc"));
  EXPECT_FALSE(states_match("ab", "abc"));
  // Two empty strings are equal but still do not match, so an absent state cannot pass.
  EXPECT_FALSE(states_match("", ""));
}

}  // namespace
}  // namespace tov::kestrany_id
