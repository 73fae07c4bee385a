#pragma once

// A running browser: the shell with the browser's commands, the model and a profile in a fresh
// folder, the tab web views, and the window "main" shown with its views following its size.
// Fixtures that need more commands or handlers add them through the two hooks.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/browser_hooks.h"
#include "browser/commands/browser_commands.h"
#include "browser/model/browser_state.h"
#include "browser/model/layout.h"
#include "browser/tabs/tab_command_operations.h"
#include "gui_test.h"
#include "platform/shell/gtk_shell.h"
#include "platform/pages/tab_views.h"
#include "store/store.h"

namespace tov::testing {

class BrowserFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    profile_dir = temp_dir("profile");
    browser::register_browser_commands(table);
    add_commands();
    // As in the program: the interface keeps its data in the default profile's folder, and
    // that profile's tabs share its web context.
    platform::ShellOptions options;
    options.interface_data_dir =
        (std::filesystem::path(profile_dir) / "profiles" / "default").string();
    start(platform::generate_context(), options);
    app->manage(std::make_shared<browser::BrowserState>());
    app->manage(store::Store::load(profile_dir));
    // The session save and the window-event handler, as the start-up installs them.
    install_browser_hooks(*app);
    state().window_manager.lock()->register_main_window(profile_dir);
    platform::install_tab_views(*app);
    install_handlers();
    // As the start-up does for "main": its views follow its size.
    browser::view_host(*app).watch_window("main", [this](browser::BrowserWindowEvent event) {
      if (event != browser::BrowserWindowEvent::Destroyed) browser::layout_window(*app, "main");
    });
    open_window("main");
    shell->show_window("main");
  }

  // Registers commands beyond the browser's, before the app starts.
  virtual void add_commands() {}
  // Installs handlers once the tab views are in place, before "main" opens.
  virtual void install_handlers() {}

  browser::BrowserState& state() { return app->state<browser::BrowserState>(); }
  store::Store& store() { return app->state<store::Store>(); }

  Result<Json> invoke(const std::string& window, const std::string& command,
                      const Json& args = Json::object()) {
    return js(window, "return await window.__TOVRELIN__.invoke(" + Json(command).dump() + ", " +
                          args.dump() + ");");
  }
  // Opens a tab through the window's interface and answers its id.
  std::string open_tab(const std::string& window, const std::string& url) {
    auto tab = invoke(window, "create_tab", {{"url", url}});
    EXPECT_TRUE(tab) << tab.message();
    return tab ? (*tab)["id"].get<std::string>() : std::string();
  }
  // The window's interface tells its theme as its script starts, which may be after its bridge is
  // up: a theme a test sets before then would be overwritten by the interface's own.
  void wait_for_told_theme(const std::string& label) {
    ASSERT_TRUE(spin_until([&] {
      return state().window_themes.with(
          [&](const auto& themes) { return themes.find(label) != themes.end(); });
    })) << "the interface of " << label << " never told its theme";
  }
  void wait_for_interface(const std::string& label) {
    ASSERT_TRUE(spin_until([&] {
      if (!view(label)) return false;
      auto r = js(label, "return typeof window.__TOVRELIN__ === 'object';");
      return r && r->is_boolean() && r->get<bool>();
    }));
  }
  WebKitWebView* tab_view(const std::string& label) {
    auto* gtk = app->gtk_shell();
    return gtk->has_window(label) || !gtk->has_view(label) ? nullptr : gtk->web_view(label);
  }
  std::string title_of(const std::string& label) {
    WebKitWebView* v = tab_view(label);
    const char* title = v ? webkit_web_view_get_title(v) : nullptr;
    return title ? title : "";
  }
  bool wait_for_title(const std::string& label, const std::string& title) {
    return spin_until([&] { return title_of(label) == title; });
  }
  static std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string profile_dir;
};

}  // namespace tov::testing
