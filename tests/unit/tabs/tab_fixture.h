#pragma once

// The page tests' display-free browser, with the session saves counted and a few moves on tabs
// that the tab-operation tests share.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "browser/commands/browser_commands.h"
#include "browser/commands/page_commands.h"
#include "browser/tabs/session_hooks.h"
#include "core/command.h"
#include "unit/pages/page_fixture.h"

namespace tov::browser::testing {

class TabTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    auto hooks = std::make_shared<SessionHooks>();
    hooks->save_session = [this](App&) { ++saves; };
    app.manage<SessionHooks>(hooks);
  }

  std::vector<std::string> open_tabs(std::initializer_list<const char*> urls,
                                     const std::string& window = "main") {
    std::vector<std::string> ids;
    for (const char* url : urls) ids.push_back(open_tab(url, window));
    return ids;
  }
  void set_pinned_directly(const std::string& id, bool pinned = true) {
    state().windows.with([&](auto& windows) {
      for (auto& window : windows) {
        if (Tab* t = find_tab(window.tabs, id)) t->pinned = pinned;
      }
    });
  }
  // Forgets the events and saves so far.
  void settle() {
    app.take_events();
    views->scripts.clear();
    saves = 0;
  }

  // Runs a command of the browser as the window's interface would call it.
  CommandResult call(const std::string& name, Json args, const std::string& window = "main") {
    CommandTable table;
    register_browser_commands(table);
    register_page_commands(table);
    std::optional<CommandResult> answer;
    const bool found = dispatch(table, Call{app, name, std::move(args), false, {window, window}},
                                [&](CommandResult r) { answer = std::move(r); });
    if (!found) return make_error("not found");
    return std::move(*answer);
  }

  int saves = 0;
};

}  // namespace tov::browser::testing
