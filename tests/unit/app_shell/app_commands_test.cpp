#include "app/app_commands.h"

#include <gtest/gtest.h>

#include "browser/model/browser_state.h"
#include "store/store.h"
#include "support/fake_shell.h"
#include "temp_dir.h"

namespace tov {
namespace {

class AppCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_app_commands(m_table);
    m_app.manage(std::make_shared<browser::BrowserState>());
    m_app.manage(store::Store::load(m_dir.path()));
    m_app.state<browser::BrowserState>().window_manager.lock()->register_main_window(m_dir.path());
  }

  CommandResult call(const std::string& name, Json args, const std::string& window = "main") {
    std::optional<CommandResult> answer;
    EXPECT_TRUE(dispatch(m_table, Call{m_app, name, std::move(args), false, Caller{window, window}},
                         [&](CommandResult r) { answer = std::move(r); }));
    return answer.value_or(Error{"no answer"});
  }

  testing::TempDir m_dir;
  testing::ShellFakeApp m_app;
  CommandTable m_table;
};

TEST_F(AppCommandsTest, DefaultAutoLockIsGated) {
  auto main = call("vault_default_auto_lock", Json::object());
  ASSERT_TRUE(main);
  EXPECT_EQ(*main, Json(5));
  auto setup = call("vault_default_auto_lock", Json::object(), "setup");
  ASSERT_FALSE(setup);
  EXPECT_EQ(setup.message(), "this command is only available to the browser's own interface");
}

}  // namespace
}  // namespace tov
