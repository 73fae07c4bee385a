// Commands that wait on something slow (the main thread for every reopened window, the network
// for a whole release file) run on the pool for blocking calls: the task workers, few and
// shared by every command, are never held by them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/crashed_session.h"
#include "store/store.h"
#include "support/fake_app.h"
#include "temp_dir.h"
#include "update/update_commands.h"
#include "update/update_runtime.h"

namespace tov {
namespace {

// Holds the work of each pool until the test runs it.
class PoolsApp : public testing::FakeApp {
 public:
  void spawn_task(std::function<void()> work) override { tasks.push_back(std::move(work)); }
  void spawn_blocking(std::function<void()> work) override { blocking.push_back(std::move(work)); }
  // Runs what the pool for blocking calls holds, including what that work posts there.
  void run_blocking() {
    while (!blocking.empty()) {
      auto work = std::move(blocking.front());
      blocking.erase(blocking.begin());
      work();
    }
  }
  std::vector<std::function<void()>> tasks, blocking;
};

class TaskWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old;
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    register_crashed_session_commands(m_table);
    update::register_update_commands(m_table);
    m_app.manage(store::Store::load(m_dir / "profile"));
    // An update server that cannot be reached: the install ends at its first request.
    m_app.manage(std::make_shared<update::UpdateRuntime>([](const http::Request&) {
      return http::Outcome(http::Error{http::Failure::NoAnswer, "no server"});
    }));
  }
  void TearDown() override {
    if (m_old) {
      setenv("XDG_DATA_HOME", m_old->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }

  testing::TempDir m_dir;
  std::optional<std::string> m_old;
  CommandTable m_table;
  PoolsApp m_app;
};

TEST_F(TaskWorkers, SlowCommandsAnswerFromThePoolForBlockingCallsAlone) {
  const struct {
    const char* name;
    Json answer;
  } cases[] = {
      {"restore_crashed_session", Json(false)},
      {"install_update", Json("update feed failed: Unreachable")},
  };
  for (const auto& c : cases) {
    std::vector<Json> answers;
    Call call{m_app, c.name};
    call.caller = Caller{"main", "main"};
    ASSERT_TRUE(dispatch(m_table, std::move(call), [&](CommandResult r) {
      answers.push_back(r ? *r : Json(r.message()));
    })) << c.name;
    m_app.run_blocking();
    EXPECT_TRUE(m_app.tasks.empty()) << c.name << " took a task worker";
    EXPECT_EQ(answers, std::vector<Json>{c.answer}) << c.name;
    m_app.tasks.clear();
  }
}

}  // namespace
}  // namespace tov
