#include "app/app_commands.h"

#include <exception>
#include <future>
#include <string>

#include "app/crashed_session.h"
#include "app/early_restore.h"
#include "app/restore.h"
#include "app/session.h"
#include "app/start_windows.h"
#include "browser/model/gate.h"
#include "browser/tabs/browser_tab_operations.h"
#include "core/args.h"
#include "store/run_state.h"
#include "store/store.h"

namespace tov {

namespace {

CommandResult previous_run(const Call& call) {
  return Json(previous_run_json(call.app.state<RunStateHandle>().previous()));
}

// Whether the calling window shows the crash banner: the previous run ended uncleanly and the
// window is one of this run's start (start_windows.h), not one opened later.
CommandResult crash_banner(const Call& call) {
  App& app = call.app;
  auto run = app.try_state<RunStateHandle>();
  if (!run || run->previous().outcome != RunOutcome::Unclean) return Json(false);
  auto start = app.try_state<StartWindows>();
  if (!start) return Json(false);
  if (!start->closed()) return Json(true);
  auto state = app.try_state<browser::BrowserState>();
  if (!state) return Json(false);
  auto manager = state->window_manager.lock();
  const browser::WindowEntry* entry = manager->find_entry(call.caller.window_label);
  return Json(entry != nullptr && start->holds(entry->number));
}

CommandResult browser_ui_ready(const Call& call) {
  App& app = call.app;
  const std::string label = call.caller.window_label;
  // The window's first report takes the restore the start began for it; otherwise the restore
  // runs now.
  auto early = app.try_state<EarlyRestores>();
  auto started = early ? early->take(label) : std::nullopt;
  std::shared_future<RestoreOutcome> outcome_future =
      started ? std::move(*started) : start_window_restore(app, label);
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
  table.add("crash_banner", RunMode::AtOnce, crash_banner);
  table.add("browser_ui_ready", RunMode::Task, browser_ui_ready);
  table.add("vault_default_auto_lock", RunMode::AtOnce, vault_default_auto_lock);
  register_crashed_session_commands(table);
}

}  // namespace tov
