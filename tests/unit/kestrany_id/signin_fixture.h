/*
 * Joins a fake app, a keyring and two HTTP servers so that a test can seed stored sign-in state,
 * run sign-in code against it, and inspect both what was stored and what was emitted. The servers
 * are members, so they exist before the constructor body puts their addresses in the environment.
 * A derived fixture can replace those variables in SetUp, which runs after the constructor.
 */
#pragma once

// A display-free app with an in-memory keyring, the browser state's main window registered
// (so the own-interface gate passes for `main`), and the identity service and backend pointed at
// scripted loopback servers through the test build's environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "browser/model/browser_state.h"
#include "core/command.h"
#include "kestrany_id/signin_keyring.h"
#include "support/fake_shell.h"
#include "support/memory_keyring.h"
#include "support/scripted_http_server.h"

namespace tov::kestrany_id {

class SigninFixture : public ::testing::Test {
 protected:
  SigninFixture() {
    // The app and the test share this one object, so entries or faults a test sets here are what
    // the app's code meets.
    keyring = std::make_shared<testing::MemoryKeyring>();
    app.manage<keyring::Keyring>(keyring);
    app.manage(std::make_shared<browser::BrowserState>());
    app.state<browser::BrowserState>().window_manager.lock()->register_main_window(
        std::filesystem::temp_directory_path());
    // The final 1 overwrites, so values left by an earlier test in the same process do not
    // survive.
    setenv("TOVRELIN_IDENTITY_BASE_URL", identity.origin().c_str(), 1);
    setenv("TOVRELIN_BACKEND_BASE_URL", backend.origin().c_str(), 1);
    setenv("TOVRELIN_BACKEND_PUBLISHABLE_KEY", "pk_test_key", 1);
    setenv("TOVRELIN_HTTP_LIMIT_MS", "1500", 1);
  }

  Call call(const std::string& name, const std::string& window = "main",
            const std::string& view = "main") {
    return Call{app, name, Json::object(), false, Caller{window, view}};
  }

  std::optional<std::string> pending() const {
    return keyring->peek(signin_service(), kPendingAccount);
  }
  std::optional<std::string> session() const {
    return keyring->peek(signin_service(), kSessionAccount);
  }
  void put_pending(const std::string& state, std::uint64_t started_at) {
    // The verifier is derived from the state: state s1 is stored with verifier-s1.
    keyring->put(signin_service(), kPendingAccount,
                 pending_login_json({"verifier-" + state, state, started_at}));
  }
  void put_session(const StoredSession& stored) {
    keyring->put(signin_service(), kSessionAccount, stored_session_json(stored));
  }

  // The `kestrany-id-auth-result` payloads emitted so far, taken.
  std::vector<Json> results() {
    std::vector<Json> out;
    // Taking the events also discards those with other names.
    for (auto& event : app.take_events()) {
      if (event.event == "kestrany-id-auth-result") out.push_back(event.payload);
    }
    return out;
  }

  testing::ShellFakeApp app;
  std::shared_ptr<testing::MemoryKeyring> keyring;
  // With this handler every request is answered 404 with an empty JSON object.
  testing::ScriptedHttpServer identity{[](const testing::ScriptedRequest&) {
    return testing::ScriptedAnswer{404, "{}"};
  }};
  testing::ScriptedHttpServer backend{[](const testing::ScriptedRequest&) {
    return testing::ScriptedAnswer{404, "{}"};
  }};
};

inline keyring::KeyringError keyring_failure(const char* cause) {
  return {keyring::KeyringFault::Failed, cause};
}

}  // namespace tov::kestrany_id
