#pragma once

// A running browser for the page tests: the shell with the browser's and the page commands, the
// model and a profile in a fresh folder, the tab web views with the page handlers, and the
// window "main" shown; pages come from a server on 127.0.0.2.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/browser_commands.h"
#include "browser/browser_state.h"
#include "browser/page_commands.h"
#include "browser/tab_ops.h"
#include "gui_test.h"
#include "pages_server.h"
#include "platform/gtk_shell.h"
#include "platform/page_wiring.h"
#include "platform/tab_views.h"
#include "store/store.h"

namespace tov::testing {

namespace fs = std::filesystem;

class PagesFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    profile_dir = temp_dir("profile");
    browser::register_browser_commands(table);
    browser::register_page_commands(table);
    start(platform::generate_context());
    app->manage(std::make_shared<browser::BrowserState>());
    app->manage(store::Store::load(profile_dir));
    state().window_manager.lock()->register_main_window(profile_dir);
    platform::install_tab_views(*app);
    platform::install_page_handlers(*app);
    browser::view_host(*app).watch_window("main", [this](browser::BrowserWindowEvent event) {
      if (event != browser::BrowserWindowEvent::Destroyed) browser::layout_window(*app, "main");
    });
    open_window("main");
    shell->show_window("main");
  }

  browser::BrowserState& state() { return app->state<browser::BrowserState>(); }
  store::Store& store() { return app->state<store::Store>(); }

  Result<Json> invoke(const std::string& window, const std::string& command,
                      const Json& args = Json::object()) {
    return js(window, "return await window.__TOVRELIN__.invoke(" + Json(command).dump() + ", " +
                          args.dump() + ");");
  }
  std::string open_tab(const std::string& window, const std::string& url) {
    auto tab = invoke(window, "create_tab", {{"url", url}});
    EXPECT_TRUE(tab) << tab.message();
    return tab ? (*tab)["id"].get<std::string>() : std::string();
  }
  void wait_for_interface(const std::string& label) {
    ASSERT_TRUE(spin_until([&] {
      if (!view(label)) return false;
      auto r = js(label, "return typeof window.__TOVRELIN__ === 'object';");
      return r && r->is_boolean() && r->get<bool>();
    }));
  }
  // Collects the window's events of that name in the page's `window.__heard[name]`.
  void listen(const std::string& window, const std::string& name) {
    auto done = js(window, "window.__heard = window.__heard || {}; window.__heard[" +
                               Json(name).dump() + "] = []; await window.__TOVRELIN__.listen(" +
                               Json(name).dump() + ", (e) => window.__heard[" + Json(name).dump() +
                               "].push(e.payload), 'window'); return 1;");
    ASSERT_TRUE(done) << done.message();
  }
  Json heard(const std::string& window, const std::string& name) {
    auto list = js(window, "return window.__heard[" + Json(name).dump() + "];");
    return list ? *list : Json::array();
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
  browser::Tab tab(const std::string& id) {
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.id == id) return t;
      }
    }
    return {};
  }
  static std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string profile_dir;
  PagesServer server;
};

}  // namespace tov::testing
