/*
 * Calls the vault commands through a CommandTable, using a fake app that holds an in-memory
 * keyring, a VaultState and a browser state. The fixture's constructor fills the table, run()
 * looks a command up by name and calls its handler on behalf of a given view, and the tests then
 * read the answer, the VaultState and the addresses handed to the opener. They cover the refusal
 * of a tab's view, the reading of arguments, answers while nothing is unlocked, an expired session
 * and the opening of the vault page.
 */
#include "kofra/commands/vault_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "browser/model/browser_state.h"
#include "browser/model/gate.h"
#include "kestrany_id/signin_keyring.h"
#include "support/fake_shell.h"
#include "support/memory_keyring.h"

namespace tov::kofra {
namespace {

class VaultCommandsTest : public ::testing::Test {
 protected:
  // The members are declared further down but are initialised before this body runs, so keyring
  // and table are ready for use here.
  VaultCommandsTest() {
    app.manage<keyring::Keyring>(keyring);
    app.manage(std::make_shared<VaultState>());
    app.manage(std::make_shared<browser::BrowserState>());
    app.state<browser::BrowserState>().window_manager.lock()->register_main_window(
        std::filesystem::temp_directory_path());
    // The opener passed here records window and address joined by a space and answers with
    // open_answer, which a test can change before a call to make the opening fail.
    add_vault_commands(table, vault_services_of,
                       [this](App&, const std::string& window, const std::string& address) {
                         opened.push_back(window + " " + address);
                         return open_answer;
                       });
  }

  CommandResult run(const std::string& name, Json args = Json::object(),
                    const std::string& view = "main") {
    const CommandEntry* entry = table.find(name);
    EXPECT_NE(entry, nullptr) << name;
    return entry->handler(Call{app, name, std::move(args), false, Caller{"main", view}});
  }

  testing::ShellFakeApp app;
  std::shared_ptr<testing::MemoryKeyring> keyring = std::make_shared<testing::MemoryKeyring>();
  CommandTable table;
  std::vector<std::string> opened;
  Status open_answer = ok_status();
};

TEST_F(VaultCommandsTest, EveryCommandRefusesAPageAndChangesNothing) {
  const std::vector<std::pair<std::string, Json>> commands = {
      {"vault_snapshot", Json::object()},
      {"vault_unlock", Json::object()},
      {"vault_lock", Json::object()},
      {"vault_touch", Json::object()},
      {"vault_set_auto_lock", {{"minutes", 10}}},
      {"vault_sync", Json::object()},
      {"vault_search", {{"query", ""}}},
      {"vault_matches", {{"host", "example.com"}}},
      {"vault_reveal", {{"itemId", "a"}, {"field", "password"}}},
      {"vault_add_item", {{"title", "t"}, {"username", "u"}, {"password", "p"}, {"url", "x"}}},
      {"vault_begin_enrollment", Json::object()},
      {"vault_poll_enrollment", Json::object()},
      {"vault_restart_enrollment", Json::object()},
      {"vault_open_home", Json::object()},
  };
  // A command registered without an entry in the list above makes the two counts differ, so it
  // cannot go without the refusal check below.
  EXPECT_EQ(table.size(), commands.size());
  for (const auto& [name, args] : commands) {
    EXPECT_EQ(run(name, args, "tab-1").message(), kOwnInterfaceRefusal) << name;
  }
  // The list asked for a lock and for 10 minutes. SignedOut and 1 show that neither took effect,
  // and zero Get calls show that the refusal comes before the keyring is read.
  const VaultSnapshot snap = app.state<VaultState>().snapshot();
  EXPECT_EQ(snap.status, VaultStatus::SignedOut);
  EXPECT_EQ(snap.auto_lock_minutes, 1u);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(keyring->calls(testing::KeyringOp::Get), 0);
}

TEST_F(VaultCommandsTest, ArgumentsAreReadBeforeTheGate) {
  EXPECT_EQ(run("vault_set_auto_lock", Json::object(), "tab-1").message(),
            "invalid args `minutes` for command `vault_set_auto_lock`: command "
            "vault_set_auto_lock missing required key minutes");
  // A negative number, a numeric itemId and a missing url each fail while the arguments are read,
  // so even a tab's view gets the argument error and not the refusal.
  EXPECT_NE(run("vault_set_auto_lock", {{"minutes", -1}}, "tab-1").message(),
            kOwnInterfaceRefusal);
  EXPECT_NE(run("vault_reveal", {{"itemId", 3}, {"field", "password"}}, "tab-1").message(),
            kOwnInterfaceRefusal);
  EXPECT_NE(run("vault_add_item", {{"title", "t"}, {"username", "u"}, {"password", "p"}},
                "tab-1")
                .message(),
            kOwnInterfaceRefusal);
}

TEST_F(VaultCommandsTest, LocalCommandsAnswerSnapshotsAndLists) {
  EXPECT_EQ((*run("vault_lock"))["status"], "locked");  // even while signed out
  // Values above the upper limit are clamped, not refused: 61 is answered as 60.
  EXPECT_EQ((*run("vault_set_auto_lock", {{"minutes", 61}}))["autoLockMinutes"], 60);
  EXPECT_EQ(*run("vault_touch"), Json(nullptr));
  EXPECT_EQ(*run("vault_search", {{"query", "x"}}), Json::array());
  EXPECT_EQ(*run("vault_matches", {{"host", "example.com"}}), Json::array());
  EXPECT_EQ(*run("vault_reveal", {{"itemId", "a"}, {"field", "password"}}), Json(nullptr));
  EXPECT_EQ(run("vault_add_item",
                {{"title", "t"}, {"username", "u"}, {"password", "p"}, {"url", "x"}})
                .message(),
            "Unlock your vault before saving a login.");
}

TEST_F(VaultCommandsTest, AnExpiredStoredSessionIsSignedOut) {
  kestrany_id::StoredSession stored{"token", "refresh", 1, {"user-1", "a@example.com"}};
  keyring->put(kestrany_id::signin_service(), kestrany_id::kSessionAccount,
               kestrany_id::stored_session_json(stored));
  // A new VaultState already reports SignedOut, so the status is moved to Locked first; the answer
  // below must then come from reading the expired session.
  app.state<VaultState>().set_status(VaultStatus::Locked);
  EXPECT_EQ((*run("vault_snapshot"))["status"], "signedOut");
  EXPECT_EQ((*run("vault_begin_enrollment"))["status"], "signedOut");
  EXPECT_EQ(keyring->size(), 1u);  // nothing enrolled
}

TEST_F(VaultCommandsTest, TheVaultPageOpensInTheCallersWindow) {
  setenv("TOVRELIN_IDENTITY_BASE_URL", "https://id.example.test", 1);
  EXPECT_EQ(*run("vault_open_home"), Json(nullptr));
  EXPECT_EQ(opened, std::vector<std::string>{"main https://id.example.test/id/vault"});
  // The opener's own error text is replaced by a fixed message for the user.
  open_answer = make_error("window unavailable");
  EXPECT_EQ(run("vault_open_home").message(), "Could not open Kestrany ID in Tovrelin.");
}

}  // namespace
}  // namespace tov::kofra
