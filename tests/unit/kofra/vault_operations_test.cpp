#include "kofra/commands/vault_operations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "kofra/commands/device_key_record.h"
#include "kofra/repository/bytea.h"
#include "kofra_test_support.h"
#include "support/memory_keyring.h"
#include "support/standin_process.h"

namespace tov::kofra {
namespace {

using namespace testing;
using tov::testing::MemoryKeyring;
using tov::testing::StandinProcess;

// The in-memory keyring with a hook run before each read, to interleave another command.
class HookedKeyring final : public keyring::Keyring {
 public:
  // Tests reach the inner keyring directly to count its entries, which does not set off the hook.
  MemoryKeyring inner;
  std::function<void()> before_get;

 protected:
  keyring::KeyringStatus write(const std::string& s, const std::string& a, const std::string& v,
                               keyring::Prompting p) override {
    return inner.set(s, a, v, p);
  }
  keyring::KeyringResult<std::string> read(const std::string& s, const std::string& a,
                                           keyring::Prompting p) override {
    // The hook is taken out before it is called. It therefore runs once, may read the keyring
    // itself without calling itself again, and may install another hook for the next read.
    if (before_get) std::exchange(before_get, nullptr)();
    return inner.get(s, a, p);
  }
  keyring::KeyringStatus erase(const std::string& s, const std::string& a,
                               keyring::Prompting p) override {
    return inner.remove(s, a, p);
  }
};

const Json& device_fixture() {
  return key_chain_fixture()["device"];
}
const Json& chain_fixture() {
  return key_chain_fixture()["chain"];
}
std::string fx(const Json& j, const char* key) {
  return j[key].get<std::string>();
}

class VaultOperationsTest : public ::testing::Test {
 protected:
  // One process serves the whole suite, so rows outlive a test until the reset in SetUp(). The
  // state and keyring need no such reset, as gtest builds a new fixture object for every test.
  static void SetUpTestSuite() { s_standins = std::make_unique<StandinProcess>("http"); }
  static void TearDownTestSuite() { s_standins.reset(); }
  static StandinProcess& standins() { return *s_standins; }

  void SetUp() override {
    standins().call({{"op", "reset"}});
    sign_in("user-1");
  }

  void sign_in(const std::string& user) {
    // The expiry lies far beyond the fixed clock in services(), so a session made here is valid
    // until a test changes it.
    m_session = VaultSession{standins().token_for(user), user, user + "@example.com",
                             std::uint64_t{4102444800}};
  }

  VaultServices services(const RandomSource& random = system_random()) {
    // The session is read from m_session when an operation asks for it, not when the bundle is
    // built. The clock is fixed at 1700000000, which makes expiry checks independent of the day
    // the test runs.
    return VaultServices{
        m_state, m_keyring,
        [this]() -> Result<std::optional<VaultSession>> { return m_session; },
        VaultEndpoint{standins().backend_origin(), standins().publishable_key(),
                      std::chrono::seconds(20)},
        [] { return std::optional<std::uint64_t>(1700000000); }, random};
  }

  void insert(const std::string& table, Json row) {
    standins().call({{"op", "insert"}, {"table", table}, {"row", std::move(row)}});
  }
  Json rows(const std::string& table) {
    return standins().call({{"op", "rows"}, {"table", table}})["rows"];
  }

  // The fixture's vault for `user`, approved device and stored key included.
  void seed_fixture_vault(const std::string& user = "user-1") {
    insert("kofra_vaults", {{"id", fx(chain_fixture(), "vault_id")},
                            {"owner_id", user},
                            {"kind", "personal"},
                            {"wrapped_vault_key", "\\x" + fx(chain_fixture(), "wrapped_vault_key")},
                            {"key_version", 2}});
    const std::string device_id = fx(device_fixture(), "device_id");
    insert("kofra_devices", {{"id", device_id},
                             {"user_id", user},
                             {"name", "Tovrelin on Linux"},
                             {"platform", "linux"},
                             {"public_key", "\\x" + fx(device_fixture(), "public_key")},
                             {"status", "active"},
                             {"wrapped_ak", "\\x" + fx(device_fixture(), "wrapped_ak")}});
    // The scalar saved in the keyring has to belong to the public key and wrapped_ak in the device
    // row above, or the vault key could not be reached from this device.
    auto scalar = P256Scalar::from_bytes(unhex(fx(device_fixture(), "scalar")));
    // A failed ASSERT in a helper leaves only the helper. The test goes on, with the failure
    // already recorded.
    ASSERT_TRUE(save_device_key(m_keyring, user, device_id, *scalar, "Tovrelin on Linux"));
  }

  void insert_item(const Json& item) {
    // The owner is fixed to user-1, so this suits a vault seeded with the default user.
    insert("kofra_items", {{"id", item["id"]},
                           {"vault_id", fx(chain_fixture(), "vault_id")},
                           {"owner_id", "user-1"},
                           {"schema_version", item["schema_version"]},
                           {"nonce", "\\x" + item["nonce"].get<std::string>()},
                           {"ciphertext", "\\x" + item["ciphertext"].get<std::string>()},
                           {"wrapped_item_key", "\\x" + item["wrapped_item_key"].get<std::string>()},
                           {"revision", 4}});
  }

  // An item sealed under `vault_key` with a given payload text, inserted as a row.
  void insert_sealed(const std::string& id, const SymmetricKey& vault_key,
                     const std::string& payload) {
    auto sealed = seal_vault_item(vault_key, id, text_bytes(payload));
    ASSERT_TRUE(sealed);
    const auto& body = sealed->sealed_payload;
    // Sealing gives nonce and ciphertext as one run of bytes, while the table has a column for
    // each: the first 24 bytes are the nonce and the rest is the ciphertext with its tag.
    insert("kofra_items",
           {{"id", id},
            {"vault_id", fx(chain_fixture(), "vault_id")},
            {"owner_id", "user-1"},
            {"schema_version", 1},
            {"nonce", hex_lower(std::span(body).first(24))},
            {"ciphertext", hex_lower(std::span(body).subspan(24))},
            {"wrapped_item_key", hex_lower(sealed->sealed_item_key)},
            {"revision", 1}});
  }

  static inline std::unique_ptr<StandinProcess> s_standins;
  VaultState m_state;
  HookedKeyring m_keyring;
  // Empty means signed out. Tests replace it between calls to sign in as someone else or to let
  // the session expire.
  std::optional<VaultSession> m_session;
};

TEST_F(VaultOperationsTest, StatusFollowsTheBackendStepByStep) {
  m_session.reset();
  EXPECT_EQ(refresh_vault_status(services())->status, VaultStatus::SignedOut);
  sign_in("user-1");
  EXPECT_EQ(refresh_vault_status(services())->status, VaultStatus::NoVault);

  // From here the account has a vault and an active device whose key is in the keyring, which is
  // all that Locked needs; nothing has been decrypted yet.
  seed_fixture_vault();
  auto snap = refresh_vault_status(services());
  ASSERT_TRUE(snap) << snap.message();
  EXPECT_EQ(snap->status, VaultStatus::Locked);
  EXPECT_EQ(snap->email, "user-1@example.com");
  EXPECT_EQ(snap->device_label, "Tovrelin on Linux");

  // A pending device is known but not approved, so the same stored key still yields its pairing
  // code. Once the row is revoked, the code disappears together with the key.
  standins().call({{"op", "update"}, {"table", "kofra_devices"},
                   {"id", fx(device_fixture(), "device_id")}, {"set", {{"status", "pending"}}}});
  snap = refresh_vault_status(services());
  EXPECT_EQ(snap->status, VaultStatus::NotEnrolled);
  EXPECT_EQ(snap->pairing_code, fx(device_fixture(), "pairing_code"));

  standins().call({{"op", "update"}, {"table", "kofra_devices"},
                   {"id", fx(device_fixture(), "device_id")}, {"set", {{"status", "revoked"}}}});
  snap = refresh_vault_status(services());
  EXPECT_EQ(snap->status, VaultStatus::NotEnrolled);
  EXPECT_FALSE(snap->pairing_code);
  EXPECT_EQ(m_keyring.inner.size(), 0u);  // the forgotten device's key is gone
}

TEST_F(VaultOperationsTest, AnUnreachableBackendIsReportedInsideTheSnapshot) {
  VaultServices unreachable = services();
  // Nothing is expected to listen on this local port, so the request fails to connect. The call
  // still succeeds as a result, with the failure carried in the snapshot's status and error
  // fields.
  unreachable.endpoint.base_address = "http://127.0.0.1:9";
  auto snap = refresh_vault_status(unreachable);
  ASSERT_TRUE(snap) << snap.message();
  EXPECT_EQ(snap->status, VaultStatus::Unavailable);
  EXPECT_EQ(snap->error, "the vault could not be reached");
}

TEST_F(VaultOperationsTest, UnlockOpensReadableItemsAndCountsTheOthers) {
  seed_fixture_vault();
  insert_item(chain_fixture()["items"][0]);
  const SymmetricKey vault_key = key_of(fx(chain_fixture(), "vault_key"));
  // This item fails at its key, because another vault key sealed it. The next one opens fully but
  // holds text that is not JSON. Both are counted, and the reason reported is that of the first.
  insert_sealed("wrong-key", key_of(std::string(64, '7')), "{}");
  insert_sealed("bad-payload", vault_key, "not json");

  auto snap = unlock_with_session(services());
  ASSERT_TRUE(snap) << snap.message();
  EXPECT_EQ(snap->status, VaultStatus::Unlocked);
  ASSERT_EQ(snap->items.size(), 1u);
  EXPECT_EQ(snap->items[0].username, "ada");
  EXPECT_EQ(snap->unreadable_items, 2u);
  EXPECT_EQ(snap->unreadable_reason->rfind("item key: ", 0), 0u) << *snap->unreadable_reason;
  EXPECT_EQ(snap->auto_lock_minutes, 5u);
  EXPECT_EQ(*m_state.reveal("item-1", "password"), "hunter2");
}

TEST_F(VaultOperationsTest, ALockWhileTheUnlockFetchesStaysALock) {
  seed_fixture_vault();
  // The session comes from a lambda, so the first keyring read is that of the device key, after
  // the unlock has begun. Work that finishes later must not put the opened vault back over the
  // lock.
  m_keyring.before_get = [this] { m_state.lock(); };  // the device key read comes mid-unlock
  auto snap = unlock_with_session(services());
  ASSERT_TRUE(snap) << snap.message();
  EXPECT_EQ(snap->status, VaultStatus::Locked);
  EXPECT_TRUE(snap->items.empty());
}

TEST_F(VaultOperationsTest, ASyncRacingALockAnswersLocked) {
  seed_fixture_vault();
  ASSERT_TRUE(unlock_with_session(services()));
  // The vault was unlocked while it had no items, so the one listed below can only have come from
  // the sync.
  insert_item(chain_fixture()["items"][0]);
  auto synced = sync_vault(services());
  ASSERT_TRUE(synced) << synced.message();
  EXPECT_EQ(synced->items.size(), 1u);

  VaultServices racing = services();
  // The lock falls after the sync has started, when it asks for the session. That gives an error,
  // whereas a sync started on a locked vault answers with a plain Locked snapshot, as the call
  // further down shows.
  racing.read_session = [this]() -> Result<std::optional<VaultSession>> {
    m_state.lock();
    return m_session;
  };
  EXPECT_EQ(sync_vault(racing).message(), "the vault is locked");
  const auto before = rows("kofra_items").size();
  EXPECT_EQ(sync_vault(services())->status, VaultStatus::Locked);  // asks nothing while locked
  EXPECT_EQ(rows("kofra_items").size(), before);
}

TEST_F(VaultOperationsTest, AnotherAccountsVaultLocksInsteadOfSyncingOrSaving) {
  seed_fixture_vault();
  ASSERT_TRUE(unlock_with_session(services()));
  insert("kofra_vaults", {{"id", "vault-of-user-2"},
                          {"owner_id", "user-2"},
                          {"kind", "personal"},
                          {"wrapped_vault_key", "\\x00"},
                          {"key_version", 1}});
  sign_in("user-2");  // signed out and in as someone else; the vault stayed unlocked
  // The unlocked key belongs to user-1's vault, but the session is now user-2's. Posting would
  // seal the login under a key that user-2's vault does not use, so the save fails, posts no row
  // and locks.
  auto saved = add_vault_item(services(), {"Mail", "bob", "secret", "https://mail.example"});
  EXPECT_EQ(saved.message(), kVaultOfAnotherAccount);
  EXPECT_EQ(m_state.snapshot().status, VaultStatus::Locked);
  EXPECT_TRUE(rows("kofra_items").empty());

  sign_in("user-1");
  // The refused save has locked the vault, so it is unlocked again as user-1 before the sync is
  // tried with the wrong session.
  ASSERT_TRUE(unlock_with_session(services()));
  sign_in("user-2");
  auto snap = sync_vault(services());

  // Unlike the save, the sync loses no typed input, so it answers with a Locked snapshot and not
  // with an error.
  ASSERT_TRUE(snap) << snap.message();
  EXPECT_EQ(snap->status, VaultStatus::Locked);
  EXPECT_EQ(snap->unreadable_items, 0u);
}

// A save that posts nothing must not be answered as saved: the form would close and the login
// typed into it would be lost.
TEST_F(VaultOperationsTest, ASaveThatCannotReachTheVaultFailsAndPostsNothing) {
  struct Case {
    const char* name;
    // Runs after the unlock, so each case removes one thing the save needs while the vault itself
    // is still open.
    std::function<void()> spoil;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"session removed", [this] { m_session.reset(); }, kSignInBeforeSaving},
      {"session expired", [this] { m_session->expires_at = 1700000000; }, kSignInBeforeSaving},
      {"vault row gone", [this] { standins().call({{"op", "reset"}}); }, kNoVaultToSaveIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils the backend or the session, so both are rebuilt before the next unlock.
    standins().call({{"op", "reset"}});
    m_keyring.inner.heal();
    sign_in("user-1");
    seed_fixture_vault();
    ASSERT_TRUE(unlock_with_session(services()));
    c.spoil();
    auto saved = add_vault_item(services(), {"Mail", "bob", "secret", "https://mail.example"});
    EXPECT_EQ(saved.message(), c.text);
    EXPECT_TRUE(rows("kofra_items").empty());
    EXPECT_EQ(m_state.snapshot().status, VaultStatus::Unlocked);  // the unlock itself stays
    // The state is shared by the cases, so it is locked here to make the next one go through a
    // real unlock.
    m_state.lock();
  }
}

TEST_F(VaultOperationsTest, ASavedLoginIsPostedSealedAndListedAtOnce) {
  EXPECT_EQ(add_vault_item(services(), {"t", "u", "p", "x"}).message(), kUnlockBeforeSaving);
  seed_fixture_vault();
  insert_item(chain_fixture()["items"][0]);
  ASSERT_TRUE(unlock_with_session(services()));

  // Title and address are trimmed and a blank user name becomes none, but the password keeps its
  // outer spaces, since they may be part of it. An address without a scheme is accepted.
  auto snap = add_vault_item(services(), {"  Mail ", "   ", " pass word ", " mail.example.org "});
  ASSERT_TRUE(snap) << snap.message();
  ASSERT_EQ(snap->items.size(), 2u);
  EXPECT_EQ(snap->items[1].title, "Mail");
  EXPECT_FALSE(snap->items[1].username);
  EXPECT_EQ(snap->items[1].revision, 1);

  const Json posted = rows("kofra_items").back();
  EXPECT_EQ(posted["schema_version"], 1);
  // The version is taken from the vault row, which was seeded with key_version 2.
  EXPECT_EQ(posted["key_version"], 2);
  EXPECT_EQ(posted["owner_id"], "user-1");
  EXPECT_EQ(posted["vault_id"], fx(chain_fixture(), "vault_id"));
  const std::string id = posted["id"];
  EXPECT_EQ(snap->items[1].id, id);

  // The row opens on its own with the vault key and its labels.
  const SymmetricKey vault_key = key_of(fx(chain_fixture(), "vault_key"));
  auto item_key = open_sealed(vault_key, *decode_bytea(posted["wrapped_item_key"].get<std::string>()),
                              "kofra:itemkey:" + id);
  ASSERT_TRUE(item_key);
  auto key = key_from_bytes(std::move(*item_key));
  ASSERT_TRUE(key);
  auto nonce = *decode_bytea(posted["nonce"].get<std::string>());
  auto cipher = *decode_bytea(posted["ciphertext"].get<std::string>());
  EXPECT_EQ(nonce.size(), 24u);
  // open_sealed() expects the nonce in front of the ciphertext, so the two columns are joined
  // again in that order.
  nonce.insert(nonce.end(), cipher.begin(), cipher.end());
  auto plain = open_sealed(*key, nonce, "kofra:item:" + id + ":1");
  ASSERT_TRUE(plain);
  // The payload is compared as exact text, so the order of its fields and the null for the missing
  // user name are pinned along with the values.
  EXPECT_EQ(std::string(plain->begin(), plain->end()),
            R"({"type":"login","title":"Mail","urls":["mail.example.org"],)"
            R"("fields":{"password":" pass word ","username":null},"notes":"","tags":[]})");
}

// The password a row of `kofra_items` holds, opened as another device would.
std::optional<std::string> posted_password(const Json& row) {
  // An empty answer means that the key, the payload or its parsing failed. The label ends in 1, so
  // this reads rows of schema version 1.
  const std::string id = row["id"];
  const SymmetricKey vault_key = key_of(fx(chain_fixture(), "vault_key"));
  auto item_key = open_sealed(vault_key, *decode_bytea(row["wrapped_item_key"].get<std::string>()),
                              "kofra:itemkey:" + id);
  if (!item_key) return std::nullopt;
  auto key = key_from_bytes(std::move(*item_key));
  auto sealed = *decode_bytea(row["nonce"].get<std::string>());
  auto cipher = *decode_bytea(row["ciphertext"].get<std::string>());
  sealed.insert(sealed.end(), cipher.begin(), cipher.end());
  auto plain = open_sealed(*key, sealed, "kofra:item:" + id + ":1");
  if (!plain) return std::nullopt;
  auto payload = parse_item_payload(std::string(plain->begin(), plain->end()));
  if (!payload) return std::nullopt;
  return payload->fields["password"];
}

TEST_F(VaultOperationsTest, SavingALoginAgainAddsNoCopyAndANewPasswordChangesThatLogin) {
  seed_fixture_vault();
  insert_item(chain_fixture()["items"][0]);
  ASSERT_TRUE(unlock_with_session(services()));
  const std::size_t before = rows("kofra_items").size();

  ASSERT_TRUE(add_vault_item(services(), {"Mail", "bob", "first", "https://mail.example.org/in"}));
  ASSERT_EQ(rows("kofra_items").size(), before + 1);
  const std::string id = rows("kofra_items").back()["id"];

  // Saved in this run, not synced since: the same login again is already there.
  auto again =
      add_vault_item(services(), {"Mail", "bob", "first", "https://www.mail.example.org/"});
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(rows("kofra_items").size(), before + 1);

  // A new password for bob on that host: the same login at its next revision.
  auto changed =
      add_vault_item(services(), {"Mail", " bob ", "second ", "https://mail.example.org/"});
  ASSERT_TRUE(changed) << changed.message();
  ASSERT_EQ(rows("kofra_items").size(), before + 1);
  // The change goes into the existing row: same id, revision 1 to 2. The user name was trimmed
  // before it was matched, while the space at the end of "second " is kept.
  const Json row = rows("kofra_items").back();
  EXPECT_EQ(row["id"], id);
  EXPECT_EQ(row["revision"], 2);
  EXPECT_EQ(posted_password(row), "second ");
  ASSERT_EQ(changed->items.size(), before + 1);
  // The entry in the open vault is replaced as well, so the list neither grows nor shows the old
  // revision.
  EXPECT_EQ(changed->items.back().id, id);
  EXPECT_EQ(changed->items.back().revision, 2);
  auto shown = m_state.reveal(id, "password");
  // The result can fail, and a successful one can still hold no value, hence two checks before the
  // password is read.
  ASSERT_TRUE(shown && *shown);
  EXPECT_EQ(**shown, "second ");

  // Another user name, or the same one on another host of the site, is another login; so is
  // bob's on the same host over another scheme or port: a submit there never rewrites the
  // login of https://mail.example.org.
  ASSERT_TRUE(
      add_vault_item(services(), {"Mail", "carol", "second ", "https://mail.example.org/"}));
  ASSERT_TRUE(add_vault_item(services(), {"Mail", "bob", "third", "https://example.org/"}));
  ASSERT_TRUE(add_vault_item(services(), {"Mail", "bob", "plain", "http://mail.example.org/"}));
  ASSERT_TRUE(
      add_vault_item(services(), {"Mail", "bob", "ported", "https://mail.example.org:8443/"}));
  // Five logins were added to the one seeded item: bob's first, carol's, and bob's on the other
  // host, over http and on port 8443.
  EXPECT_EQ(rows("kofra_items").size(), before + 5);
  for (const auto& stored : rows("kofra_items")) {
    if (stored["id"] == id) EXPECT_EQ(stored["revision"], 2);
  }
  shown = m_state.reveal(id, "password");
  ASSERT_TRUE(shown && *shown);
  EXPECT_EQ(**shown, "second ");

  // The backend agrees after a sync.
  auto synced = sync_vault(services());
  ASSERT_TRUE(synced) << synced.message();
  EXPECT_EQ(synced->items.size(), before + 5);
}

TEST_F(VaultOperationsTest, AChangeOfALoginChangedElsewhereMeanwhileIsRefused) {
  seed_fixture_vault();
  ASSERT_TRUE(unlock_with_session(services()));
  ASSERT_TRUE(add_vault_item(services(), {"Mail", "bob", "first", "https://mail.example.org/"}));
  const std::string id = rows("kofra_items").back()["id"];
  // Another device changes it: the row moves on to revision 2.
  standins().call(
      {{"op", "update"}, {"table", "kofra_items"}, {"id", id}, {"set", {{"revision", 2}}}});
  // The open vault still holds the login at revision 1 while the row is at 2. Writing anyway would
  // overwrite the other device's change, so the save is refused and the row keeps its password.
  auto changed = add_vault_item(services(), {"Mail", "bob", "second", "https://mail.example.org/"});
  EXPECT_EQ(changed.message(), kLoginChangedElsewhere);
  EXPECT_EQ(posted_password(rows("kofra_items").back()), "first");
}

#if defined(TOV_PYTHON)
// Wraps `access_key` for a device point with the independent Python implementation, as the
// approving device would.
std::string python_wrapped_ak(const std::string& point_hex, const std::string& access_key_hex,
                              const std::string& label) {
  // The arguments stand in single quotes inside a shell string, so they must not contain quotes or
  // characters special to the shell; the hex and the plain labels passed here do not.
  const std::string script =
      std::string(TOV_PYTHON) + " -c \"import sys, os; sys.path.insert(0, '" + KOFRA_REFERENCE_DIR +
      "'); import kofra_reference as k; from cryptography.hazmat.primitives.asymmetric import ec; "
      "print(k.wrap_access_key(bytes.fromhex('" + point_hex + "'), bytes.fromhex('" +
      access_key_hex + "'), '" + label +
      "', ec.generate_private_key(ec.SECP256R1()), os.urandom(24)).hex())\"";
  // The exit status is dropped when the pipe closes. A script that fails prints nothing to this
  // pipe, so callers check that the answer is not empty.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(script.c_str(), "r"), pclose);
  std::string out;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST_F(VaultOperationsTest, EnrollmentWaitsForApprovalThenUnlocks) {
  // Enrolling while signed out must not leave a device key behind, as there is no user to keep it
  // for.
  m_session.reset();
  EXPECT_EQ(enroll_device(services())->status, VaultStatus::SignedOut);
  EXPECT_EQ(m_keyring.inner.size(), 0u);
  sign_in("user-1");
  insert("kofra_vaults", {{"id", fx(chain_fixture(), "vault_id")},
                          {"owner_id", "user-1"},
                          {"kind", "personal"},
                          {"wrapped_vault_key", "\\x" + fx(chain_fixture(), "wrapped_vault_key")},
                          {"key_version", 2}});
  insert_item(chain_fixture()["items"][0]);

  auto begun = enroll_device(services());
  ASSERT_TRUE(begun) << begun.message();
  EXPECT_EQ(begun->status, VaultStatus::NotEnrolled);
  ASSERT_TRUE(begun->pairing_code);
  const Json device = rows("kofra_devices").back();
  EXPECT_EQ(device["status"], "pending");
  EXPECT_EQ(device["name"], "Tovrelin on Linux");
  EXPECT_EQ(device["platform"], "linux");
  // The first two characters are the \x prefix. The rest is the public point from which both sides
  // work out the pairing code, so a user can compare the two.
  const std::string point = device["public_key"].get<std::string>().substr(2);
  EXPECT_EQ(*begun->pairing_code, pairing_code(unhex(point)));

  auto polled = poll_enrollment(services());
  EXPECT_EQ(polled->status, VaultStatus::NotEnrolled);
  EXPECT_EQ(polled->pairing_code, begun->pairing_code);

  const std::string device_id = device["id"];
  // The label contains the device id, so a key wrapped for one device does not open under
  // another's id.
  const std::string wrapped = python_wrapped_ak(point, fx(device_fixture(), "access_key"),
                                                "kofra:device-ak:v1:" + device_id);
  ASSERT_FALSE(wrapped.empty());
  standins().call({{"op", "update"}, {"table", "kofra_devices"}, {"id", device_id},
                   {"set", {{"status", "active"}, {"wrapped_ak", "\\x" + wrapped}}}});
  // The poll that first sees the approval also unlocks and loads the items, with no separate
  // unlock call.
  polled = poll_enrollment(services());
  ASSERT_TRUE(polled) << polled.message();
  EXPECT_EQ(polled->status, VaultStatus::Unlocked);
  EXPECT_FALSE(polled->pairing_code);
  ASSERT_EQ(polled->items.size(), 1u);
  EXPECT_EQ(polled->items[0].title, "Example");
}

// The interface reads snapshots on its own timer beside the poll: when a snapshot is the first
// read to see the approval, it unlocks just as the poll would, and a poll racing it agrees.
TEST_F(VaultOperationsTest, AnApprovalSeenFirstByASnapshotUnlocksToo) {
  insert("kofra_vaults", {{"id", fx(chain_fixture(), "vault_id")},
                          {"owner_id", "user-1"},
                          {"kind", "personal"},
                          {"wrapped_vault_key", "\\x" + fx(chain_fixture(), "wrapped_vault_key")},
                          {"key_version", 2}});
  insert_item(chain_fixture()["items"][0]);
  auto begun = enroll_device(services());
  ASSERT_TRUE(begun) << begun.message();
  auto waiting = refresh_vault_status(services());
  ASSERT_TRUE(waiting) << waiting.message();
  EXPECT_EQ(waiting->status, VaultStatus::NotEnrolled);
  EXPECT_EQ(waiting->pairing_code, begun->pairing_code);

  const Json device = rows("kofra_devices").back();
  const std::string device_id = device["id"];
  const std::string wrapped =
      python_wrapped_ak(device["public_key"].get<std::string>().substr(2),
                        fx(device_fixture(), "access_key"), "kofra:device-ak:v1:" + device_id);
  ASSERT_FALSE(wrapped.empty());
  standins().call({{"op", "update"}, {"table", "kofra_devices"}, {"id", device_id},
                   {"set", {{"status", "active"}, {"wrapped_ak", "\\x" + wrapped}}}});

  // A poll runs while the snapshot is unlocking (at the unlock's read of the device record).
  SnapshotResult polled = make_error("no poll ran");
  // The first keyring read of the refresh only arms the inner hook, and the second read, made by
  // the unlock, runs the poll. The hook is emptied before it runs, so the poll's own reads do not
  // start another poll.
  m_keyring.before_get = [&] {
    m_keyring.before_get = [&] { polled = poll_enrollment(services()); };
  };
  auto snap = refresh_vault_status(services());
  ASSERT_TRUE(snap) << snap.message();
  EXPECT_EQ(snap->status, VaultStatus::Unlocked);
  EXPECT_FALSE(snap->pairing_code);
  ASSERT_EQ(snap->items.size(), 1u);
  ASSERT_TRUE(polled) << polled.message();
  EXPECT_EQ(polled->status, VaultStatus::Unlocked);
}
#endif

TEST_F(VaultOperationsTest, AnApprovedRowWithoutAKeyIsUnavailable) {
  ASSERT_TRUE(enroll_device(services()));
  insert("kofra_vaults", {{"id", "v"}, {"owner_id", "user-1"}, {"kind", "personal"},
                          {"wrapped_vault_key", "\\x00"}, {"key_version", 1}});
  // The row is set to active without a wrapped_ak, so the device counts as approved but has no way
  // to the vault key. This is reported in the snapshot, not as a failed call.
  standins().call({{"op", "update"}, {"table", "kofra_devices"},
                   {"id", rows("kofra_devices").back()["id"]}, {"set", {{"status", "active"}}}});
  auto polled = poll_enrollment(services());
  ASSERT_TRUE(polled) << polled.message();
  EXPECT_EQ(polled->status, VaultStatus::Unavailable);
  EXPECT_EQ(polled->error, kNoAccessKeyYet);
}

TEST_F(VaultOperationsTest, ARevokedOrMissingRowForgetsTheDevice) {
  // The empty string stands for a row that is gone altogether, which is brought about by resetting
  // the backend. Both cases must end alike: no pairing code and no key in the keyring.
  for (const char* status : {"revoked", ""}) {
    standins().call({{"op", "reset"}});
    auto begun = enroll_device(services());
    ASSERT_TRUE(begun) << begun.message();
    EXPECT_EQ(m_keyring.inner.size(), 1u);
    if (*status) {
      standins().call({{"op", "update"}, {"table", "kofra_devices"},
                       {"id", rows("kofra_devices").back()["id"]}, {"set", {{"status", status}}}});
    } else {
      standins().call({{"op", "reset"}});
    }
    auto polled = poll_enrollment(services());
    ASSERT_TRUE(polled) << polled.message();
    EXPECT_EQ(polled->status, VaultStatus::NotEnrolled);
    EXPECT_FALSE(polled->pairing_code);
    EXPECT_EQ(m_keyring.inner.size(), 0u) << status;
  }
}

TEST_F(VaultOperationsTest, RestartMakesANewKeyAndAFailingRandomSourceEnrollsNothing) {
  auto first = enroll_device(services());
  auto second = restart_enrollment(services());
  ASSERT_TRUE(second) << second.message();
  EXPECT_NE(first->pairing_code, second->pairing_code);
  // The restart adds a second device row and leaves the first one in the backend.
  EXPECT_EQ(rows("kofra_devices").size(), 2u);

  standins().call({{"op", "reset"}});
  m_keyring.inner.heal();
  // Any stored key is removed first, so that the enrollment has to create a new one and therefore
  // needs the random source. When that fails, neither a device row nor a key may remain.
  ASSERT_TRUE(delete_device_key(m_keyring, "user-1"));
  FailingRandom failing;
  auto refused = enroll_device(services(failing));
  EXPECT_EQ(refused.message(), VaultError::random_unavailable().text());
  EXPECT_TRUE(rows("kofra_devices").empty());
  EXPECT_EQ(m_keyring.inner.size(), 0u);
}

}  // namespace
}  // namespace tov::kofra
