// The set-up hook, the ready handshake and the session in a real shell: the first-run setup
// window, the main window, and a session saved at exit and restored by the next start.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_commands.h"
#include "app/restore.h"
#include "app/run_events.h"
#include "app/setup.h"
#include "base/build_config.h"
#include "browser/commands/browser_commands.h"
#include "browser/model/browser_state.h"
#include "gui_test.h"
#include "local_http_server.h"
#include "platform/shell/gtk_shell.h"
#include "platform/pages/tab_views.h"

namespace tov::testing {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class AppShellGuiTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Every test is a new profile, and the process-wide restore flag starts clear as in a new
    // process.
    data_home = temp_dir("data");
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    restore_attempted() = false;
    register_app_commands(table);
    browser::register_browser_commands(table);
  }

  fs::path profile() const { return fs::path(data_home) / config::app_id(); }

  // What `run` does before and when its loop is ready: the browser state, the tab views, the
  // hidden window "main" with its interface, then the hook.
  void start_browser() {
    start(platform::generate_context());
    app->manage(std::make_shared<browser::BrowserState>());
    platform::install_tab_views(*app);
    open_window("main");
    auto setup = app_setup(*app);
    ASSERT_TRUE(setup) << setup.message();
  }
  // The program ends as it does when its last window closes.
  void stop_browser() {
    on_run_event(*app, RunEvent{RunEventKind::ExitRequested, std::nullopt});
    app.reset();
    spin_for(std::chrono::milliseconds(50));
  }

  Result<Json> invoke(const std::string& window, const std::string& command,
                      const Json& args = Json::object()) {
    return js(window, "return await window.__TOVRELIN__.invoke(" + Json(command).dump() + ", " +
                          args.dump() + ");");
  }
  // The answer as the page sees it, member order included (a value handed back out of the
  // page does not keep its members' order).
  std::string answer_text(const std::string& window, const std::string& command) {
    auto text = js(window, "return JSON.stringify(await window.__TOVRELIN__.invoke(" +
                               Json(command).dump() + ", {}));");
    EXPECT_TRUE(text) << text.message();
    return text && text->is_string() ? text->get<std::string>() : std::string();
  }
  std::vector<std::string> tab_urls(const std::string& window) {
    std::vector<std::string> urls;
    auto tabs = invoke(window, "get_tabs");
    EXPECT_TRUE(tabs) << tabs.message();
    if (tabs) {
      for (const auto& tab : *tabs) urls.push_back(tab["url"]);
    }
    return urls;
  }

  std::string data_home;
};

TEST_F(AppShellGuiTest, NewProfileShowsMainOnlyAfterTheSetupWindowCloses) {
  start_browser();
  ASSERT_TRUE(shell->has_window("setup"));
  // Shown once its interface can draw itself.
  EXPECT_TRUE(spin_until([&] { return shell->is_visible("setup"); }));
  EXPECT_FALSE(shell->is_visible("main"));
  GtkWindow* setup = app->gtk_shell()->gtk_window("setup");
  EXPECT_STREQ(gtk_window_get_title(setup), "Welcome to Tovrelin");
  EXPECT_TRUE(gtk_window_get_decorated(setup));
  EXPECT_FALSE(gtk_window_get_resizable(setup));
  ASSERT_TRUE(spin_until([&] { return shell->inner_size("setup")->width == 900; }));
  EXPECT_EQ(shell->inner_size("setup")->height, 660);

  ASSERT_TRUE(js("main",
                 "window.__completed = 0; await window.__TOVRELIN__.listen('bui-completed', "
                 "() => window.__completed++, 'any'); return 1;"));
  shell->close_window("setup");
  ASSERT_TRUE(spin_until([&] { return shell->is_visible("main"); }));
  ASSERT_TRUE(spin_until([&] { return *js("main", "return window.__completed;") == Json(1); }));
  spin_for(std::chrono::milliseconds(200));
  EXPECT_EQ(*js("main", "return window.__completed;"), Json(1));
  // The settings reach their file a moment later, from the writer's thread.
  EXPECT_TRUE(spin_until([&] {
    return file_text(profile() / "settings.json").find("\"bui_complete\": true") !=
           std::string::npos;
  }));
}

TEST_F(AppShellGuiTest, CompletedProfileShowsMainAtOnce) {
  fs::create_directories(profile());
  std::ofstream(profile() / "settings.json") << R"({"bui_complete": true})";
  start_browser();
  EXPECT_FALSE(shell->has_window("setup"));
  EXPECT_TRUE(spin_until([&] { return shell->is_visible("main"); }));
  EXPECT_EQ(answer_text("main", "previous_run"), R"({"outcome":"unknown","version":null})");
}

TEST_F(AppShellGuiTest, TheSessionComesBackAfterARestart) {
  LocalHttpServer server;
  fs::create_directories(profile());
  std::ofstream(profile() / "settings.json") << R"({"bui_complete": true})";
  start_browser();
  EXPECT_EQ(*invoke("main", "browser_ui_ready"), Json("fresh"));
  ASSERT_TRUE(invoke("main", "create_tab", {{"url", server.url("/page/one")}}));
  ASSERT_TRUE(invoke("main", "create_tab", {{"url", server.url("/page/two")}}));
  const std::vector<std::string> before = tab_urls("main");
  ASSERT_EQ(before.size(), 3u);
  stop_browser();
  EXPECT_NE(file_text(profile() / "run.json").find("\"outcome\":\"clean\""), std::string::npos);

  restore_attempted() = false;  // a new process
  start_browser();
  EXPECT_EQ(answer_text("main", "previous_run"),
            R"({"outcome":"clean","version":"1.0.0-preview.12"})");
  EXPECT_EQ(*invoke("main", "browser_ui_ready"), Json("restored"));
  EXPECT_EQ(tab_urls("main"), before);
  // A reload of the interface asks again: the window keeps what it has.
  EXPECT_EQ(*invoke("main", "browser_ui_ready"), Json("existing"));
  EXPECT_EQ(tab_urls("main").size(), before.size());
}

TEST_F(AppShellGuiTest, TheFirstWindowsTabsLoadBeforeItsInterfaceReportsReady) {
  LocalHttpServer server;
  fs::create_directories(profile());
  std::ofstream(profile() / "settings.json") << R"({"bui_complete": true})";
  std::ofstream(profile() / "session.json")
      << Json{{"windows", Json::array({Json{
                              {"tabs", Json::array({Json{{"url", server.url("/page/early")}}})}}})}}
             .dump();
  start_browser();
  // This window's interface has no setup command to ask, so it never reports ready by itself:
  // the page loads all the same.
  EXPECT_TRUE(spin_until([&] { return server.asked("/page/early"); }));
  EXPECT_EQ(tab_urls("main"), std::vector<std::string>{server.url("/page/early")});
  // The report keeps its answers: the restore it takes, then what the window has.
  EXPECT_EQ(*invoke("main", "browser_ui_ready"), Json("restored"));
  EXPECT_EQ(*invoke("main", "browser_ui_ready"), Json("existing"));
  EXPECT_EQ(tab_urls("main"), std::vector<std::string>{server.url("/page/early")});
}

}  // namespace
}  // namespace tov::testing
