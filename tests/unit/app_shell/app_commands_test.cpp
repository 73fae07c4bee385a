#include "app/app_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "browser/browser_state.h"
#include "fake_shell.h"
#include "store/store.h"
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

TEST_F(AppCommandsTest, RevealDownloadNeedsAKnownRecordWithAFile) {
  auto& store = m_app.state<store::Store>();
  auto present = m_dir.path() / "present.bin";
  std::ofstream(present) << "partial";
  auto running = store.begin_download("https://a.example/x", present.string(), 1);
  auto gone = store.begin_download("https://a.example/y", (m_dir.path() / "gone.bin").string(), 2);

  EXPECT_EQ(call("reveal_download", Json{{"id", 999}}).message(), "unknown download id");
  EXPECT_EQ(call("reveal_download", Json{{"id", gone.id}}).message(),
            "No such file or directory (os error 2)");
  // A download still running whose partial file exists is shown all the same.
  auto shown = call("reveal_download", Json{{"id", running.id}});
  ASSERT_TRUE(shown) << shown.message();
  EXPECT_EQ(*shown, Json(nullptr));
  EXPECT_EQ(m_app.fake_shell.calls.back(), "reveal " + present.string());
  EXPECT_EQ(call("reveal_download", Json::object()).message(),
            "invalid args `id` for command `reveal_download`: command reveal_download missing "
            "required key id");
}

}  // namespace
}  // namespace tov
