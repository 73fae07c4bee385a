// The vault's reads of the locked keyring: the user's Unlock and Try again may raise the unlock
// prompt again after a decline, the sidebar's timer may not, and a page's save offer never
// raises it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "browser/bridge/page_report_handling.h"
#include "browser/model/browser_state.h"
#include "core/parking.h"
#include "kofra/commands/vault_commands.h"
#include "kofra/page/page_vault.h"
#include "kofra/vault_state.h"
#include "support/fake_shell.h"
#include "support/memory_keyring.h"

namespace tov::kofra {
namespace {

class VaultKeyringPromptTest : public ::testing::Test {
 protected:
  VaultKeyringPromptTest() {
    app.manage<keyring::Keyring>(keyring);
    app.manage(std::make_shared<VaultState>());
    app.manage(std::make_shared<browser::BrowserState>());
    app.state<browser::BrowserState>().window_manager.lock()->register_main_window(
        std::filesystem::temp_directory_path());
    register_vault_commands(table);
    install_page_vault(app);
    keyring->lock_behind_prompt();
  }

  // Dispatches a command; its answer lands in the returned slot when it comes.
  std::shared_ptr<std::optional<CommandResult>> send(const std::string& name,
                                                     Json args = Json::object()) {
    auto answer = std::make_shared<std::optional<CommandResult>>();
    EXPECT_TRUE(dispatch(table, Call{app, name, std::move(args), false, Caller{"main", "main"}},
                         [answer](CommandResult r) { *answer = std::move(r); }));
    return answer;
  }

  testing::ShellFakeApp app;
  std::shared_ptr<testing::MemoryKeyring> keyring = std::make_shared<testing::MemoryKeyring>();
  CommandTable table;
};

TEST_F(VaultKeyringPromptTest, OnlyTheUsersUnlockOrTryAgainRaisesADeclinedPromptAgain) {
  auto first = send("vault_snapshot");
  EXPECT_FALSE(first->has_value());
  ASSERT_TRUE(keyring->answer_prompt(false));
  ASSERT_TRUE(first->has_value());
  EXPECT_FALSE(**first);

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(send("vault_snapshot")->has_value());
  EXPECT_EQ(keyring->prompts_raised(), 1);

  int raised = 1;
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"vault_snapshot", {{"retry", true}}}, {"vault_unlock", Json::object()}}) {
    auto answer = send(name, args);
    EXPECT_EQ(keyring->prompts_raised(), ++raised) << name;
    EXPECT_FALSE(answer->has_value()) << name;
    ASSERT_TRUE(keyring->answer_prompt(false)) << name;
    ASSERT_TRUE(answer->has_value()) << name;
    EXPECT_FALSE(**answer) << name;
  }
}

TEST_F(VaultKeyringPromptTest, APagesSaveOfferNeverRaisesThePrompt) {
  bool offered = false;
  // As a task that could park: a read that asked for the prompt would show here.
  ParkScope scope;
  app.state<browser::PageVault>().consider_offer(
      app, browser::SaveOffer{"Example", "ada", "hunter2", "https://example.com/login"},
      [&](std::optional<browser::SaveOffer> offer) { offered = offer.has_value(); });
  EXPECT_FALSE(scope.parked());
  EXPECT_EQ(keyring->prompts_raised(), 0);
  EXPECT_FALSE(keyring->prompt_showing());
  EXPECT_FALSE(offered);
}

}  // namespace
}  // namespace tov::kofra
