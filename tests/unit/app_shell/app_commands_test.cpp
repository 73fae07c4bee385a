#include "app/app_commands.h"

#include <gtest/gtest.h>

#include "app/start_windows.h"
#include "browser/model/browser_state.h"
#include "browser/tabs/tab_command_operations.h"
#include "store/run_state.h"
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

// After an unclean end the crash banner shows in the windows of the start alone: the first one
// and those its restore opened, not those opened later in the run, private or not.
TEST_F(AppCommandsTest, TheCrashBannerShowsInTheWindowsOfTheStartAlone) {
  auto run = std::make_shared<RunStateHandle>();
  m_app.manage(run);
  auto start = std::make_shared<StartWindows>();
  m_app.manage(start);
  auto& state = m_app.state<browser::BrowserState>();
  const auto open = [&](browser::WindowKind kind) {
    const auto request = browser::default_window_request(kind);
    auto manager = state.window_manager.lock();
    auto reservation = manager->reserve_window(request);
    EXPECT_TRUE(reservation) << reservation.message();
    manager->add_entry(request, *reservation);
    return reservation->label;
  };
  const auto shown = [&](const std::string& window) {
    auto answer = call("crash_banner", Json::object(), window);
    EXPECT_TRUE(answer) << answer.message();
    return answer && *answer == Json(true);
  };

  run->set(PreviousRun{RunOutcome::Unclean, "1.0.0"});
  // While the start's restore runs, every window there is is one of its own.
  const std::string restored = open(browser::WindowKind::Normal);
  EXPECT_TRUE(shown("main"));
  EXPECT_TRUE(shown(restored));
  start->close(state.window_manager.lock()->window_counter);
  start->close(1);  // told once: a second word changes nothing
  EXPECT_TRUE(shown("main"));
  EXPECT_TRUE(shown(restored));
  for (auto kind : {browser::WindowKind::Normal, browser::WindowKind::Incognito}) {
    const std::string later = open(kind);
    EXPECT_FALSE(shown(later)) << later;
  }
  // A window whose entry is still to come is none of the start's once it is over.
  EXPECT_FALSE(shown("window-99"));
}

TEST_F(AppCommandsTest, TheCrashBannerShowsOnlyAfterAnUncleanEnd) {
  auto run = std::make_shared<RunStateHandle>();
  m_app.manage(run);
  m_app.manage(std::make_shared<StartWindows>());
  for (auto outcome : {RunOutcome::Unknown, RunOutcome::Clean}) {
    run->set(PreviousRun{outcome, std::nullopt});
    EXPECT_EQ(*call("crash_banner", Json::object()), Json(false));
  }
  run->set(PreviousRun{RunOutcome::Unclean, std::nullopt});
  EXPECT_EQ(*call("crash_banner", Json::object()), Json(true));
}

}  // namespace
}  // namespace tov
