#pragma once

// A running browser for the page tests: the browser fixture with the page commands and the page
// handlers as well; pages come from a server on 127.0.0.2.

#include "browser/page_commands.h"
#include "browser_fixture.h"
#include "pages_server.h"
#include "platform/page_wiring.h"

namespace tov::testing {

namespace fs = std::filesystem;

class PagesFixture : public BrowserFixture {
 protected:
  void add_commands() override { browser::register_page_commands(table); }
  void install_handlers() override { platform::install_page_handlers(*app); }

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
  browser::Tab tab(const std::string& id) {
    for (const auto& window : state().windows.with([](auto& w) { return w; })) {
      for (const auto& t : window.tabs) {
        if (t.id == id) return t;
      }
    }
    return {};
  }
  PagesServer server;
};

}  // namespace tov::testing
