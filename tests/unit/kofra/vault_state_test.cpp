/*
 * Drives a VaultState through unlock, activity, expiry, lock and sync, and checks what it still
 * gives out at each point. Items are really sealed and decrypted under one fixed key, then
 * installed by unlock_with; after that the tests read them back through snapshot, search, matches
 * and reveal. Tests about time pass in a ManualClock and move it by hand, so a period runs out
 * without waiting. An install needs the lock generation taken beforehand, which is how a lock that
 * comes in between wins.
 */
#include "kofra/vault_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "kofra/repository/item_id.h"
#include "kofra_test_support.h"

namespace tov::kofra {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// A monotonic clock the test moves by hand; the wall clock stands at 1,000,000 s.
struct ManualClock {
  std::chrono::steady_clock::time_point at{std::chrono::hours(100)};
  // The first function captures this, so the ManualClock has to outlive the state that uses it and
  // must stay where it is.
  VaultClock clock() {
    return {[this] { return at; }, [] { return std::optional<std::uint64_t>(1000000); }};
  }
};

// Sealing and unlocking share this key; if they differed, unlock_with could not open what
// sealed_item made.
SymmetricKey test_vault_key() {
  return key_of("0102030405060708091011121314151617181920212223242526272829303132");
}

SealedItem sealed_item(const std::string& id, const std::string& payload) {
  auto sealed = seal_vault_item(test_vault_key(), id, text_bytes(payload));
  EXPECT_TRUE(sealed);
  return SealedItem{id, sealed->sealed_payload, sealed->sealed_item_key, 1, 1};
}

std::string login(const std::string& title, const std::string& url,
                  const std::string& username = "user") {
  // The password is made from the title, so the item titled "A" has "pw-A", which the reveal tests
  // expect.
  Json payload = {{"type", "login"},
                  {"title", title},
                  {"urls", Json::array({url})},
                  {"fields", {{"password", "pw-" + title}, {"username", username}}},
                  {"notes", ""},
                  {"tags", Json::array()}};
  return payload.dump();
}

// Unlocks `state` with the given items as an unlock would.
void unlock_with(VaultState& state, std::vector<SealedItem> items,
                 const std::string& vault_id = "vault-1") {
  UnlockedVault unlocked;
  unlocked.vault_id = vault_id;
  unlocked.vault_key = test_vault_key();
  // Decryption has to come before the install below, which moves the items away; it also fills in
  // the item keys that the unlock carries.
  OpenedItems opened = decrypt_vault_items(unlocked.vault_key, items, unlocked.item_keys);
  unlocked.summaries = std::move(opened.summaries);
  unlocked.unreadable_count = opened.unreadable_count;
  unlocked.unreadable_reason = opened.unreadable_reason;
  ASSERT_TRUE(state.install_unlock(std::move(unlocked), std::move(items), "ada@example.com",
                                   "Tovrelin on Linux", state.lock_generation()));
}

// Keeps the order of the summaries, so a comparison checks the ranking as well as the selection.
std::vector<std::string> titles(const std::vector<ItemSummary>& summaries) {
  std::vector<std::string> out;
  for (const auto& s : summaries) out.push_back(s.title);
  return out;
}

TEST(VaultState, AFreshStateIsSignedOutWithEveryKeyWritten) {
  VaultState state;
  // The whole text is compared, so a key that is left out instead of written as null, or that
  // changes its place, fails here.
  EXPECT_EQ(vault_snapshot_json(state.snapshot()).dump(),
            R"({"status":"signedOut","email":null,"deviceLabel":null,"pairingCode":null,)"
            R"("items":[],"autoLockMinutes":1,"locksAt":null,"error":null,)"
            R"("unreadableItems":0,"unreadableReason":null})");
}

TEST(VaultState, ReportedStatusFollowsTheHeldUnlock) {
  ManualClock clock;
  VaultState state(clock.clock());
  for (auto status : {VaultStatus::SignedOut, VaultStatus::NoVault, VaultStatus::NotEnrolled,
                      VaultStatus::Locked, VaultStatus::Unavailable}) {
    state.set_status(status);
    EXPECT_EQ(state.snapshot().status, status);
  }
  unlock_with(state, {sealed_item("a", login("A", "https://a.example"))});
  state.set_status(VaultStatus::SignedOut);  // a session that went away does not lock
  EXPECT_EQ(state.snapshot().status, VaultStatus::Unlocked);
  // The SignedOut set above does not come through afterwards either: the lock itself leaves the
  // status at Locked.
  state.lock();
  EXPECT_EQ(state.snapshot().status, VaultStatus::Locked);
}

TEST(VaultState, AutoLockPeriodsAreClamped) {
  // The range is 1 to 60 minutes. 4000000000 fits 32 unsigned bits but would be negative as a
  // signed number and clamp to 1, and times 60 it would overflow, so the bound has to apply to the
  // unsigned minutes first.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {0, 1}, {1, 1}, {15, 15}, {60, 60}, {61, 60}, {4000000000u, 60}};
  VaultState state;
  for (auto [minutes, expected] : cases) {
    state.set_auto_lock(minutes);
    EXPECT_EQ(state.snapshot().auto_lock_minutes, expected) << minutes;
  }
}

TEST(VaultState, UnlockRunsForFiveMinutesAndTouchRearms) {
  ManualClock clock;
  VaultState state(clock.clock());
  state.set_auto_lock(30);
  unlock_with(state, {sealed_item("a", login("A", "https://a.example"))});
  auto snap = state.snapshot();
  EXPECT_EQ(snap.auto_lock_minutes, 5u);  // the unlock's own period replaces the choice
  // 1,000,000 on the wall clock plus 5 * 60 seconds.
  EXPECT_EQ(snap.locks_at, 1000300u);

  // Only the monotonic clock moves, so locks_at shows the fixed wall time plus what is left: 300 -
  // 200 = 100 seconds. Taking a snapshot does not re-arm; the touch below does, back to the full
  // 300.
  clock.at += 200s;
  EXPECT_EQ(state.snapshot().locks_at, 1000100u);
  state.touch();
  EXPECT_EQ(state.snapshot().locks_at, 1000300u);

  // Exactly 300 seconds after the touch already counts as run out. The snapshot itself has to
  // notice this, as nothing else is called in between.
  clock.at += 300s;
  snap = state.snapshot();
  EXPECT_EQ(snap.status, VaultStatus::Locked);
  EXPECT_TRUE(snap.items.empty());
  EXPECT_FALSE(snap.locks_at);
  // The account and device names outlive the lock; the items and the lock time do not.
  EXPECT_EQ(snap.email, "ada@example.com");
  EXPECT_EQ(snap.device_label, "Tovrelin on Linux");
}

TEST(VaultState, RevealAnswersAsLockedOnceThePeriodHasRunOut) {
  ManualClock clock;
  VaultState state(clock.clock());
  unlock_with(state, {sealed_item("a", login("A", "https://a.example"))});
  // The result has two layers: the outer one tells whether the call worked, the inner one may be
  // empty when there is no such item or field.
  EXPECT_EQ(*state.reveal("a", "password"), "pw-A");
  EXPECT_EQ(*state.reveal("a", "username"), "user");
  EXPECT_FALSE(*state.reveal("a", "title"));  // only members of the fields
  EXPECT_FALSE(*state.reveal("missing", "password"));

  clock.at += 300s;
  // No snapshot comes first, so reveal has to check the period itself. A locked vault is an empty
  // answer, not an error.
  auto revealed = state.reveal("a", "password");
  ASSERT_TRUE(revealed);
  EXPECT_FALSE(*revealed);
  EXPECT_EQ(state.snapshot().status, VaultStatus::Locked);
}

// Activity that comes after the period has run out, before anything else noticed it, finds the
// vault locked: a search typed ten minutes after a five-minute lock, then a reveal, must not
// show the password.
TEST(VaultState, ActivityAfterThePeriodLocksInsteadOfReviving) {
  // Each road answers how many items it listed.
  const std::vector<std::pair<const char*, std::function<std::size_t(VaultState&)>>> roads = {
      {"touch", [](VaultState& s) { return (s.touch(), std::size_t{0}); }},
      {"search", [](VaultState& s) { return s.search("").size(); }},
      {"matches", [](VaultState& s) { return s.matches("a.example").size(); }},
  };
  for (const auto& [name, act] : roads) {
    SCOPED_TRACE(name);
    ManualClock clock;
    VaultState state(clock.clock());
    unlock_with(state, {sealed_item("a", login("A", "https://a.example"))});
    clock.at += 299s;
    (void)act(state);  // within the period: re-arms
    // This is 598 seconds after the unlock, well past one period of 300, so the vault is still
    // open only if the activity at 299 re-armed it.
    clock.at += 299s;
    EXPECT_EQ(state.snapshot().status, VaultStatus::Unlocked);

    clock.at += 10min;
    // The activity is the first call after expiry. Had it re-armed before checking the period, the
    // reveal below would give the password.
    EXPECT_EQ(act(state), 0u);
    auto revealed = state.reveal("a", "password");
    ASSERT_TRUE(revealed);
    EXPECT_FALSE(*revealed);
    auto snap = state.snapshot();
    EXPECT_EQ(snap.status, VaultStatus::Locked);
    EXPECT_TRUE(snap.items.empty());
  }
}

// Revealing a field is the user's activity and re-arms the auto-lock; reading a stored payload
// for a save, or asking for an item that is not there, leaves the period as it runs.
TEST(VaultState, OnlyARevealOfAHeldItemRearms) {
  // The last member is the expected locks_at after 200 of the 300 seconds: 1000100 if the period
  // ran on, 1000300 if the read re-armed it.
  const std::vector<std::tuple<const char*, std::function<bool(VaultState&)>, std::uint64_t>>
      reads = {
          {"stored payload",
           [](VaultState& s) {
             auto stored = s.stored_payload("a");
             return stored && *stored && (*stored)->fields.at("password") == "pw-A";
           },
           1000100u},
          {"reveal",
           [](VaultState& s) {
             auto revealed = s.reveal("a", "password");
             return revealed && *revealed == "pw-A";
           },
           1000300u},
          {"reveal of a missing item",
           [](VaultState& s) {
             auto revealed = s.reveal("missing", "password");
             return revealed && !*revealed;
           },
           1000100u},
      };
  for (const auto& [name, read, locks_at] : reads) {
    SCOPED_TRACE(name);
    ManualClock clock;
    VaultState state(clock.clock());
    unlock_with(state, {sealed_item("a", login("A", "https://a.example"))});
    clock.at += 200s;
    EXPECT_TRUE(read(state));
    EXPECT_EQ(state.snapshot().locks_at, locks_at);
  }
}

TEST(VaultState, ALockDuringAnUnlockIsNotUndone) {
  VaultState state;
  // Taken before the lock, as by an unlock that is still under way. The lock makes this number
  // stale, and install_unlock must then refuse, or the vault would open after the user locked it.
  const auto generation = state.lock_generation();
  state.lock();  // arrives while the unlock still fetches
  UnlockedVault unlocked;
  unlocked.vault_id = "vault-1";
  EXPECT_FALSE(state.install_unlock(std::move(unlocked), {}, "a@b", "d", generation));
  EXPECT_EQ(state.snapshot().status, VaultStatus::Locked);
}

TEST(VaultState, SearchTrimsLowersAndMatchesTypeUserAndDomain) {
  VaultState state;
  unlock_with(
      state,
      {sealed_item("1", login("mail", "https://mail.example.com", "ada")),
       sealed_item("2", login("Bank", "https://bank.example.org", "bob")),
       sealed_item(
           "3",
           R"({"type":"note","title":"Secret note","urls":[],"fields":{},"notes":"","tags":[]})")});
  // A query of blanks lists everything in the stored order, not by title: "mail" stays ahead of
  // "Bank".
  EXPECT_EQ(titles(state.search("  \t ")),
            (std::vector<std::string>{"mail", "Bank", "Secret note"}));
  EXPECT_EQ(titles(state.search(" MAIL ")), (std::vector<std::string>{"mail"}));
  // No title, user or address here contains "login"; the two items match by their type, which
  // leaves the note out.
  EXPECT_EQ(titles(state.search("login")), (std::vector<std::string>{"mail", "Bank"}));
  EXPECT_EQ(titles(state.search("BOB")), (std::vector<std::string>{"Bank"}));
  EXPECT_EQ(titles(state.search("example.org")), (std::vector<std::string>{"Bank"}));
  state.lock();
  // The empty query, which lists everything while unlocked, finds nothing once locked.
  EXPECT_TRUE(state.search("").empty());
}

TEST(VaultState, SiteMatchingComparesWholeLabelsAndRanksTheExactHostFirst) {
  VaultState state;
  unlock_with(state, {sealed_item("1", login("Zeta", "https://login.example.com")),
                      sealed_item("2", login("Beta", "https://example.com")),
                      sealed_item("3", login("Alpha", "https://login.example.com")),
                      sealed_item("4", login("Other", "https://badexample.com"))});
  struct Case {
    std::string host;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"example.com", {"Beta", "Alpha", "Zeta"}},
      {"WWW.Example.COM.", {"Beta", "Alpha", "Zeta"}},
      {"login.example.com", {"Alpha", "Zeta", "Beta"}},
      {"deep.login.example.com", {"Alpha", "Zeta", "Beta"}},
      {"badexample.com", {"Other"}},
      {"xample.com", {}},
      {"  ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(state.matches(c.host)), c.expected) << c.host;
}

TEST(VaultState, ASyncForAnotherVaultLocksInsteadOfOpening) {
  VaultState state;
  unlock_with(state, {sealed_item("1", login("A", "https://a.example"))});
  // Item 9 is sealed under the same key the state holds, so it is the vault id that must give the
  // mismatch away.
  EXPECT_EQ(state.install_sync("vault-2", {sealed_item("9", login("B", "https://b.example"))}),
            VaultHold::OtherVault);
  EXPECT_EQ(state.snapshot().status, VaultStatus::Locked);
  // The right vault id does not reopen a locked vault; a sync only refreshes one that is held
  // open.
  EXPECT_EQ(state.install_sync("vault-1", {}), VaultHold::Locked);
}

}  // namespace
}  // namespace tov::kofra
