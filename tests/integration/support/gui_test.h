#pragma once

// Helpers for tests that open real windows (run under Xvfb and a private session bus).

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/command.h"
#include "platform/ground/context.h"
#include "platform/shell/shell_app.h"

namespace tov::testing {

// Runs the default main context until `done` holds or the time is up; false on time-out.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the default main context for a while.
void spin_for(std::chrono::milliseconds duration);

// Runs `body` as the body of an async function in the view's page and returns its value.
Result<Json> run_js(WebKitWebView* view, const std::string& body,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Starts `body` as the body of an async function in the view's page and does not wait for it: for
// a script that ends its own view (`window.close()`), whose answer never comes when the view goes
// first. Wait for what the script does instead.
void start_js(WebKitWebView* view, const std::string& body);

// The engine's web processes started for this test program (sandbox helpers left out).
std::vector<int> own_web_processes();
// The engine's helpers of its sandboxed processes started for this test program: the sandbox
// (bwrap) of each, and the bus proxy (xdg-dbus-proxy, in a sandbox of its own) of each.
std::vector<int> own_sandbox_helpers();

// A fresh temporary folder, removed at the end of the test program.
std::string temp_dir(const std::string& name);

// The generated context with extra application commands granted.
platform::AppContext context_granting(std::initializer_list<const char*> commands);

// A running shell with a window whose interface has its bridge ready.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the app (once) from `context` and `table`.
  void start(platform::AppContext context, platform::ShellOptions options = {});
  // Creates a window and waits until its interface's bridge exists.
  void open_window(const std::string& label);
  WebKitWebView* view(const std::string& label);
  Result<Json> js(const std::string& label, const std::string& body) {
    return run_js(view(label), body);
  }

  CommandTable table;
  std::unique_ptr<platform::ShellApp> app;
  Shell* shell = nullptr;
  std::string data_dir;
};

}  // namespace tov::testing
