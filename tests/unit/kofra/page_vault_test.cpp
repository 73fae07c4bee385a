/*
 * Runs the page-facing vault calls against a real VaultState filled with sealed test logins. The
 * helpers build a login as JSON, seal it, decrypt the list again and install the result as an
 * unlock, so the tests pass through the same decryption as an opened vault. On that state they ask
 * for candidates, for a single field to fill and for the rule on offering to save a login. A
 * hand-moved clock shows which of these calls count as activity and which let the idle lock run
 * on.
 */
#include "kofra/page/page_vault.h"

#include <gtest/gtest.h>

#include "kofra/repository/item_id.h"
#include "kofra_test_support.h"

namespace tov::kofra {
namespace {

using namespace testing;

// Sealing in sealed_item and opening in unlock_with both take the key from here; if the two used
// different keys, no item would decrypt.
SymmetricKey test_vault_key() {
  return key_of("0102030405060708091011121314151617181920212223242526272829303132");
}

// The id is given to the sealing and also stored beside the result. Both have to be the same one,
// because the item is later opened by the id it carries.
SealedItem sealed_item(const std::string& id, const std::string& payload) {
  auto sealed = seal_vault_item(test_vault_key(), id, text_bytes(payload));
  EXPECT_TRUE(sealed);
  return SealedItem{id, sealed->sealed_payload, sealed->sealed_item_key, 1, 1};
}

// Builds the plaintext of one login. The field names used here, password and username, are the
// ones the tests later ask page_fill_value for.
std::string login(const std::string& title, const std::string& url, const std::string& username,
                  const std::string& password) {
  Json payload = {{"type", "login"},
                  {"title", title},
                  {"urls", Json::array({url})},
                  {"fields", {{"password", password}, {"username", username}}},
                  {"notes", ""},
                  {"tags", Json::array()}};
  return payload.dump();
}

// A monotonic clock the test moves by hand.
struct ManualClock {
  std::chrono::steady_clock::time_point at{std::chrono::hours(100)};
  // The first function reads the member through this, so clock.at += 200s is seen by the vault at
  // its next look at the time. The ManualClock must therefore stay where it is and outlive the
  // VaultState, which is why the tests declare it before the state. The second function gives a
  // fixed number that does not follow the moves.
  VaultClock clock() {
    return {[this] { return at; }, [] { return std::optional<std::uint64_t>(1000000); }};
  }
};

// Puts the state into an open vault in one step. It can be called again on a state that has locked
// itself, as the idle test does.
void unlock_with(VaultState& state, std::vector<SealedItem> items) {
  UnlockedVault unlocked;
  unlocked.vault_id = "vault-1";
  unlocked.vault_key = test_vault_key();
  // The items are decrypted while the list is still whole; the install below moves it away, so the
  // two steps cannot change places.
  OpenedItems opened = decrypt_vault_items(unlocked.vault_key, items, unlocked.item_keys);
  unlocked.summaries = std::move(opened.summaries);
  // The lock generation is read in the same call, so it is the state's current one. ASSERT_TRUE
  // needs a function that returns void, and on failure it leaves this helper rather than the
  // calling test.
  ASSERT_TRUE(state.install_unlock(std::move(unlocked), std::move(items), "ada@example.com",
                                   "Tovrelin on Linux", state.lock_generation()));
}

// Three logins: two of example.com's site, one of a site whose name merely ends the same way.
void unlock_fixture(VaultState& state) {
  unlock_with(
      state,
      {sealed_item("mail", login("Mail", "https://mail.example.com/in", "ada", "secret-mail")),
       sealed_item("root", login("Example", "https://example.com", "bob", "secret-root")),
       sealed_item("bad", login("Bad", "https://badexample.com", "eve", "secret-bad"))});
}

std::vector<std::string> ids(const Json& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.at("id").get<std::string>());
  return out;
}

TEST(PageVault, CandidatesAreTheSitesLoginsAsSummariesWithoutASecret) {
  VaultState state;
  unlock_fixture(state);
  struct Case {
    std::string address;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"https://mail.example.com/login?next=1", {"mail", "root"}},
      {"https://EXAMPLE.com/", {"root", "mail"}},
      {"https://www.example.com/", {"root", "mail"}},
      // Both logins were saved for https: a page anyone on the way can read gets neither.
      {"http://example.com/", {}},
      {"https://example.com:8443/", {}},
      {"https://badexample.com/", {"bad"}},
      {"https://xample.com/", {}},
      {"about:blank", {}},
  };
  for (const auto& c : cases) {
    const auto candidates = page_candidates(state, c.address);
    // An empty list from an open vault must still say it is not locked, so that "nothing fits
    // here" can be told from "unlock first".
    EXPECT_FALSE(candidates.locked) << c.address;
    EXPECT_EQ(ids(candidates.items), c.expected) << c.address;
    // The passwords of the fixture all start with "secret-", so one search through the dumped JSON
    // finds a leak in whatever key it might sit.
    const std::string text = candidates.items.dump();
    EXPECT_EQ(text.find("secret-"), std::string::npos) << text;
  }
  // A summary carries the user name itself, but of the password only the name of its field.
  const auto first = page_candidates(state, "https://mail.example.com/").items.at(0);
  EXPECT_EQ(first.at("username"), "ada");
  EXPECT_EQ(first.at("fieldKinds"), Json::array({"password", "username"}));
}

TEST(PageVault, ALockedOrSignedOutVaultGivesTheLockedFlagAndNothingToFill) {
  // A state that was never unlocked gives the same answer as the one below that was unlocked and
  // then locked.
  VaultState signed_out;
  auto answer = page_candidates(signed_out, "https://example.com/");
  EXPECT_TRUE(answer.locked);
  EXPECT_TRUE(answer.items.empty());

  VaultState state;
  unlock_fixture(state);
  state.lock();
  answer = page_candidates(state, "https://example.com/");
  EXPECT_TRUE(answer.locked);
  EXPECT_TRUE(answer.items.empty());
  // The same item, field and site are filled in the next test while the vault is open, so the
  // refusal here comes from the lock alone.
  EXPECT_FALSE(page_fill_value(state, "root", "password", "https://example.com/"));
}

TEST(PageVault, AFillHandsOutAFieldOnlyForAnItemOfTheShownSite) {
  VaultState state;
  unlock_fixture(state);
  // The caller names an item, a field and the page address, and the address is matched against the
  // item again at the fill. An id obtained earlier is not enough by itself.
  EXPECT_EQ(page_fill_value(state, "root", "password", "https://example.com/login"), "secret-root");
  EXPECT_EQ(page_fill_value(state, "mail", "username", "https://mail.example.com/"), "ada");
  // The http rule of the candidates holds here too: the login was saved for https.
  EXPECT_FALSE(page_fill_value(state, "root", "password", "http://example.com/login"));
  // The item of another site, whatever the page asked for.
  EXPECT_FALSE(page_fill_value(state, "mail", "password", "https://badexample.com/"));
  // The text "badexample.com" ends in "example.com", but the two are different sites, so the fill
  // is refused in this direction as well as in the one above.
  EXPECT_FALSE(page_fill_value(state, "bad", "password", "https://example.com/"));
  EXPECT_FALSE(page_fill_value(state, "missing", "password", "https://example.com/"));
  // In the payload "notes" stands beside the fields, not among them, and a fill gives out no value
  // for it.
  EXPECT_FALSE(page_fill_value(state, "root", "notes", "https://example.com/"));
}

// The steps of 200 s and 150 s are chosen around the idle limit: each is shorter than it, their
// sum of 350 s is longer. So the vault is open at the end only if something in between started the
// count again.
TEST(PageVault, APageAskingForCandidatesKeepsNoIdleVaultOpenButAFillIsActivity) {
  using namespace std::chrono_literals;
  ManualClock clock;
  VaultState state(clock.clock());
  unlock_fixture(state);
  clock.at += 200s;
  EXPECT_FALSE(page_candidates(state, "https://example.com/").locked);
  clock.at += 150s;  // 350 s since the unlock: the candidates did not re-arm it
  EXPECT_TRUE(page_candidates(state, "https://example.com/").locked);

  // The vault has locked itself by now, so the second half needs a new unlock, and its count
  // starts here.
  unlock_fixture(state);
  clock.at += 200s;
  EXPECT_EQ(page_fill_value(state, "root", "password", "https://example.com/"), "secret-root");
  clock.at += 150s;  // 150 s since the fill
  // 350 s have passed since this unlock, the same as in the first half, yet the vault is open: the
  // fill restarted the count.
  EXPECT_FALSE(page_candidates(state, "https://example.com/").locked);
}

// Three things decide the rule: the trimmed user name, the exact password and how the saved
// address fits the page. An identical login counts as saved across the site, while a changed
// password is an update only on the saved login's own host. So bob with "changed" is Update on
// example.com but Offer on shop.example.com.
TEST(PageVault, ALoginAlreadySavedForTheSiteIsNotOfferedAgain) {
  VaultState state;
  unlock_fixture(state);
  struct Case {
    browser::SaveOffer login;
    OfferRule expected;
  };
  const std::vector<Case> cases = {
      {{"Example", "bob", "secret-root", "https://example.com/login"}, OfferRule::AlreadySaved},
      // The user name is kept trimmed, the password exactly as typed.
      {{"Example", " bob ", "secret-root", "https://www.example.com/"}, OfferRule::AlreadySaved},
      // Another password for bob there replaces the one saved, and says so.
      {{"Example", "bob", "secret-root ", "https://example.com/login"}, OfferRule::Update},
      {{"Example", "bob", "changed", "https://example.com/login"}, OfferRule::Update},
      {{"Example", "carol", "secret-root", "https://example.com/login"}, OfferRule::Offer},
      {{"Bad", "bob", "secret-root", "https://badexample.com/"}, OfferRule::Offer},
      // The login is bob's of https://example.com only, as a fill matches it: another scheme,
      // port or host of the site is another login.
      {{"Example", "bob", "secret-root", "http://example.com/login"}, OfferRule::Offer},
      {{"Example", "bob", "changed", "http://example.com/login"}, OfferRule::Offer},
      {{"Example", "bob", "changed", "https://example.com:8443/login"}, OfferRule::Offer},
      {{"Example", "bob", "secret-root", "https://example.com:443/login"}, OfferRule::AlreadySaved},
      {{"Example", "bob", "changed", "https://shop.example.com/"}, OfferRule::Offer},
      // What the chooser offers on a page is saved there already: a login of any host of the
      // site, under the fill's scheme and port rule.
      {{"Example", "bob", "secret-root", "https://shop.example.com/"}, OfferRule::AlreadySaved},
      {{"Mail", "ada", "secret-mail", "https://example.com/login"}, OfferRule::AlreadySaved},
      {{"Mail", "ada", "secret-mail", "https://accounts.example.com/"}, OfferRule::AlreadySaved},
      {{"Mail", " ada ", "secret-mail", "https://www.example.com/"}, OfferRule::AlreadySaved},
      {{"Mail", "ada", "secret-mail ", "https://example.com/login"}, OfferRule::Offer},
      {{"Mail", "ada", "changed", "https://example.com/login"}, OfferRule::Offer},
      {{"Mail", "eve", "secret-mail", "https://example.com/login"}, OfferRule::Offer},
      {{"Mail", "ada", "secret-mail", "http://example.com/login"}, OfferRule::Offer},
      {{"Mail", "ada", "secret-mail", "https://example.com:8443/"}, OfferRule::Offer},
      {{"Mail", "ada", "secret-mail", "https://badexample.com/"}, OfferRule::Offer},
      {{"Bad", "eve", "secret-bad", "https://example.com/"}, OfferRule::Offer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_offer_rule(state, c.login), c.expected) << c.login.username << c.login.url;
  }
}

TEST(PageVault, DecidingAnOfferIsNoVaultActivity) {
  using namespace std::chrono_literals;
  ManualClock clock;
  VaultState state(clock.clock());
  unlock_fixture(state);
  clock.at += 200s;
  // Both outcomes that read the saved password are asked for, since comparing with it is the step
  // most like a use of the vault.
  EXPECT_EQ(page_offer_rule(state, {"Example", "bob", "secret-root", "https://example.com/"}),
            OfferRule::AlreadySaved);
  EXPECT_EQ(page_offer_rule(state, {"Example", "bob", "other", "https://example.com/"}),
            OfferRule::Update);
  clock.at += 150s;  // 350 s since the unlock: deciding re-armed nothing
  // Nothing here calls lock(): the status follows from the time that has passed.
  EXPECT_EQ(state.snapshot().status, VaultStatus::Locked);
}

TEST(PageVault, ALoginSavedInThisRunIsNotOfferedAgain) {
  VaultState state;
  unlock_fixture(state);
  // The password ends in a space, which has to survive both the saving and the later comparison.
  const browser::SaveOffer fresh{"New", "dora", "pw ", "https://new.example.net/login"};
  EXPECT_EQ(page_offer_rule(state, fresh), OfferRule::Offer);
  // The item joins the vault that is already open. "vault-1" is the id unlock_with installed, and
  // the call is refused for any other, as the last check shows.
  ASSERT_TRUE(state.install_saved_item(
      "vault-1", sealed_item("new", login("New", "https://new.example.net/login", "dora", "pw "))));
  // The identical offer is put again with no new unlock in between, so only the item just
  // installed can have changed the answer.
  EXPECT_EQ(page_offer_rule(state, fresh), OfferRule::AlreadySaved);
  // Only into the unlock of that vault.
  EXPECT_FALSE(state.install_saved_item(
      "vault-2", sealed_item("other", login("O", "https://o.example.net/", "o", "o"))));
}

// With no open vault the status alone picks the rule. A new state has no status worked out and
// passes the question on, a device without a usable vault gives NotSetUp, and a locked vault still
// leads to an offer, though there is no open list to compare the login with.
TEST(PageVault, TheOfferFollowsWhetherTheVaultIsSetUpOnThisDevice) {
  const browser::SaveOffer login{"Example", "bob", "pw", "https://example.com/"};
  VaultState state;
  EXPECT_EQ(page_offer_rule(state, login), OfferRule::AskBackend);  // not worked out yet
  for (auto status : {VaultStatus::NoVault, VaultStatus::NotEnrolled, VaultStatus::Unavailable}) {
    state.set_status(status);
    EXPECT_EQ(page_offer_rule(state, login), OfferRule::NotSetUp);
  }
  state.set_status(VaultStatus::Locked);
  EXPECT_EQ(page_offer_rule(state, login), OfferRule::Offer);
}

}  // namespace
}  // namespace tov::kofra
