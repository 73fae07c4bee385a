#include "app/app_commands.h"

#include <algorithm>
#include <exception>
#include <future>
#include <string>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/args.h"
#include "app/gate.h"
#include "app/restore.h"
#include "app/run_state.h"
#include "app/session.h"
#include "browser/browser_tab_operations.h"
#include "platform/shell.h"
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

// Shows a download's file selected in the file manager; its state does not matter, only that
// the file exists.
CommandResult reveal_download(const Call& call) {
  auto id = Args(call).u64("id");
  if (!id) return id.error();
  auto records = call.app.state<store::Store>().downloads_snapshot();
  auto it = std::find_if(records.begin(), records.end(),
                         [&](const store::Download& d) { return d.id == *id; });
  if (it == records.end()) return Error{"unknown download id"};
  char resolved[PATH_MAX];
  if (!::realpath(it->path.c_str(), resolved)) {
    int err = errno;
    return Error{std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"};
  }
  Shell* shell = call.app.shell();
  if (!shell) return Error{"the file manager is not available"};
  auto shown = shell->reveal_path(resolved);
  if (!shown) return shown.error();
  return Json(nullptr);
}

CommandResult vault_default_auto_lock(const Call& call) {
  if (auto gate = require_own_interface(call); !gate) return gate.error();
  return Json(5);
}

}  // namespace

void register_app_commands(CommandTable& table) {
  table.add("previous_run", RunMode::AtOnce, previous_run);
  table.add("browser_ui_ready", RunMode::Task, browser_ui_ready);
  table.add("reveal_download", RunMode::AtOnce, reveal_download);
  table.add("vault_default_auto_lock", RunMode::AtOnce, vault_default_auto_lock);
}

}  // namespace tov
