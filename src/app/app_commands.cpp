#include "app/app_commands.h"

#include <exception>
#include <future>
#include <string>

#include "core/args.h"
#include "browser/gate.h"
#include "app/restore.h"
#include "store/run_state.h"
#include "app/session.h"
#include "browser/browser_tab_operations.h"
#include "store/store.h"

namespace tov {

namespace {

CommandResult previous_run(const Call& call) {
  return Json(previous_run_json(call.app.state<RunStateHandle>().previous()));
}

RestoreOutcome run_restore(App& app, const std::string& label) {
  browser::BrowserTabOperations ops(app);
  RestoreSources sources;
  sources.startup_restores = [&app] {
    return app.state<store::Store>().startup() == store::StartupBehaviour::Restore;
  };
  sources.session_file = session_path();
  return restore_session(app.state<browser::BrowserState>(), ops, label, sources);
}

CommandResult browser_ui_ready(const Call& call) {
  App& app = call.app;
  const std::string label = call.caller.window_label;
  // The restore waits on the main thread for every window and web-view operation, and reads
  // the session file: it runs on the pool for blocking calls.
  auto done = std::make_shared<std::promise<RestoreOutcome>>();
  auto outcome_future = done->get_future();
  app.spawn_blocking([&app, label, done] {
    try {
      done->set_value(run_restore(app, label));
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  RestoreOutcome outcome = RestoreOutcome::Existing;
  try {
    outcome = outcome_future.get();
  } catch (...) {
    // A restore that ended abnormally leaves the window as it is.
  }
  browser::BrowserTabOperations(app).emit_tabs_changed(label);
  return Json(std::string(restore_outcome_word(outcome)));
}

CommandResult vault_default_auto_lock(const Call& call) {
  if (auto gate = require_own_interface(call); !gate) return gate.error();
  return Json(5);
}

}  // namespace

void register_app_commands(CommandTable& table) {
  table.add("previous_run", RunMode::AtOnce, previous_run);
  table.add("browser_ui_ready", RunMode::Task, browser_ui_ready);
  table.add("vault_default_auto_lock", RunMode::AtOnce, vault_default_auto_lock);
}

}  // namespace tov
