#include "update/update_commands.h"

#include "core/args.h"
#include "store/store.h"
#include "update/update_check.h"
#include "update/update_install.h"

namespace tov::update {

namespace {

store::Store& store_of(const Call& call) { return call.app.state<store::Store>(); }

CommandResult get_update_state(const Call& call) { return compute_update_state(call.app); }

// A check already running answers the state at once and starts nothing.
CommandResult check_for_updates(const Call& call) {
  if (auto state = check_for_update(call.app)) return *state;
  return compute_update_state(call.app);
}

CommandResult set_update_auto_check(const Call& call) {
  auto enabled = Args(call).flag("enabled");
  if (!enabled) return enabled.error();
  store_of(call).change_settings([&](store::SettingsFile& s) { s.update.auto_check = *enabled; });
  return compute_update_state(call.app);
}

CommandResult skip_update_version(const Call& call) {
  auto text = Args(call).text("version");
  if (!text) return text.error();
  auto version = parse_version(*text);
  if (!version) return version.error();
  store_of(call).set_skipped_version(*version);
  return compute_update_state(call.app);
}

CommandResult forget_skipped_update(const Call& call) {
  store_of(call).set_skipped_version(std::nullopt);
  return compute_update_state(call.app);
}

}  // namespace

void register_update_commands(CommandTable& table) {
  table.add("get_update_state", RunMode::AtOnce, get_update_state);
  table.add("check_for_updates", RunMode::Task, check_for_updates);
  // An install waits on the network for the whole release file: on the pool for blocking
  // calls, so a slow download never holds a task worker. Its answer comes once the pages have
  // been asked, and nothing waits for the person meanwhile.
  table.add_answered_later(
      "install_update",
      [](const Call& call, Reply reply) { install_update(call.app, std::move(reply)); },
      RunMode::Blocking);
  table.add("set_update_auto_check", RunMode::AtOnce, set_update_auto_check);
  table.add("skip_update_version", RunMode::AtOnce, skip_update_version);
  table.add("forget_skipped_update", RunMode::AtOnce, forget_skipped_update);
}

}  // namespace tov::update
