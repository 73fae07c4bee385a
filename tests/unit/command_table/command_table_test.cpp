#include "app/command_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/setup.h"
#include "browser/browser_state.h"
#include "platform/context.h"
#include "support/fake_shell.h"
#include "temp_dir.h"
#include "unit/browser/fake_view_host.h"

namespace tov {
namespace {

class CommandTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    m_app.manage(std::make_shared<browser::BrowserState>());
    m_app.fake_shell.windows.insert("main");
    auto host = std::make_shared<browser::testing::FakeViewHost>();
    host->windows["main"] = {};
    m_app.manage<browser::TabViewHost>(host);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(app_setup(m_app));
    ::testing::internal::GetCapturedStderr();
  }

  testing::TempDir m_dir;
  testing::ShellFakeApp m_app;
};

TEST_F(CommandTableTest, EveryNameIsAnAdmittedCommand) {
  auto admitted = platform::generate_context().capability.commands;
  command_table().for_each([&](const std::string& name, const CommandEntry&) {
    EXPECT_TRUE(admitted.count(name)) << name << " is in the table but not admitted";
  });
}

// Arguments that arrive as raw bytes fail every argument reader: each command that takes an
// argument must answer exactly once with the reader's text and run nothing.
TEST_F(CommandTableTest, EveryCommandWithArgumentsAnswersOnceOnABytesPayload) {
  command_table().for_each([&](const std::string& name, const CommandEntry&) {
    int answers = 0;
    std::optional<CommandResult> last;
    Call call{m_app, name, Json(), /*bytes_payload=*/true, Caller{"main", "main"}};
    ASSERT_TRUE(dispatch(command_table(), std::move(call), [&](CommandResult r) {
      ++answers;
      last = std::move(r);
    }));
    EXPECT_EQ(answers, 1) << name;
    if (last && !*last && last->message().rfind("invalid args `", 0) == 0) {
      EXPECT_NE(last->message().find("for command `" + name + "`"), std::string::npos)
          << last->message();
      EXPECT_NE(last->message().find("but the IPC call used a bytes payload"), std::string::npos)
          << last->message();
    }
  });
}

}  // namespace
}  // namespace tov
