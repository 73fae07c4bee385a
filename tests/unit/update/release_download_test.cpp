// The release file comes from the loopback update stand-in: a server that sends slowly but keeps
// sending is waited for, one that stops sending is left once the stall limit has passed with
// nothing received. The limit is the test build's shorter request limit (TOVRELIN_HTTP_LIMIT_MS).

#include <gtest/gtest.h>

#ifdef TOV_NODE

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "store/store.h"
#include "support/fake_app.h"
#include "support/standin_process.h"
#include "temp_dir.h"
#include "update/update_install.h"
#include "update/update_runtime.h"

namespace tov::update {
namespace {

using tov::testing::StandinProcess;
using tov::testing::TempDir;
using tov::testing::write_text;

constexpr const char* kStallLimitMs = "3000";

// The install's answer: nothing here waits for a page, so it comes within the call.
Result<Json> install_now(App& app) {
  std::optional<Result<Json>> answer;
  install_update(app, [&](Result<Json> result) { answer = std::move(result); });
  if (!answer) return make_error("the install did not answer within the call");
  return std::move(*answer);
}

class ReleaseDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_standins = std::make_unique<StandinProcess>("http");
    // One release whose file is ten bytes; the manifest published and signed by the stand-in.
    s_standins->call({{"op", "release"},
                      {"version", "1.0.0"},
                      {"fileBase64", "MDEyMzQ1Njc4OQ=="}});  // "0123456789"
  }
  static void TearDownTestSuite() { s_standins.reset(); }

  void SetUp() override {
    const Json& env = s_standins->ready()["env"];
    setenv("TOVRELIN_UPDATE_BASE_URL", env["TOVRELIN_UPDATE_BASE_URL"].get<std::string>().c_str(), 1);
    setenv("TOVRELIN_UPDATE_PUBLIC_KEY", env["TOVRELIN_UPDATE_PUBLIC_KEY"].get<std::string>().c_str(), 1);
    setenv("TOVRELIN_HTTP_LIMIT_MS", kStallLimitMs, 1);
    // Whatever happens, the program an install would replace is this stand-in file.
    write_text(m_dir / "bin" / "tovrelin", "the running program");
    setenv("APPIMAGE", (m_dir / "bin" / "tovrelin").c_str(), 1);
    m_app.manage(store::Store::load(m_dir / "profile"));
    m_app.manage(std::make_shared<UpdateRuntime>());
  }
  void TearDown() override {
    for (const char* name : {"TOVRELIN_UPDATE_BASE_URL", "TOVRELIN_UPDATE_PUBLIC_KEY",
                             "TOVRELIN_HTTP_LIMIT_MS", "APPIMAGE"}) {
      unsetenv(name);
    }
  }

  // The next request for the release file is answered by this fault instead.
  void fault(Json spec) {
    spec["op"] = "fault";
    spec["service"] = "update";
    spec["method"] = "GET";
    spec["path"] = "/linux-x86_64/stable/tovrelin-1.0.0";
    spec["status"] = 200;
    s_standins->call(spec);
  }

  static inline std::unique_ptr<StandinProcess> s_standins;
  TempDir m_dir;
  tov::testing::FakeApp m_app;
};

// Four bytes, one every 1.5 s against a 3 s limit: a byte always comes within the limit, while
// the average speed stays under one byte per second. The whole body arrives (and is then
// refused for what it is, which shows it was read to its end).
TEST_F(ReleaseDownload, ASlowServerThatKeepsSendingIsWaitedFor) {
  fault({{"body", "slow"}, {"trickleMs", 1500}});
  auto installed = install_now(m_app);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message().rfind("artifact digest mismatch: expected ", 0), 0u)
      << installed.message();
}

TEST_F(ReleaseDownload, AServerThatStopsSendingIsLeftAfterTheStallLimit) {
  fault({{"body", "stal"}, {"stall", true}});
  auto installed = install_now(m_app);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.message(), "the server sent nothing for 3 s");
  EXPECT_EQ(tov::testing::read_text(m_dir / "bin" / "tovrelin"), "the running program");
}

}  // namespace
}  // namespace tov::update

#endif  // TOV_NODE
