// The what's-new commands: the built-in release notes and whether they are unseen.

#include "store/run_state.h"
#include "store/store.h"
#include "store/store_commands.h"
#include "store/whats_new.h"

namespace tov::store {

namespace {

// Reads the store and the previous run afresh on each call, so it can serve whats_new_state and
// also end mark_whats_new_seen.
CommandResult state_answer(const Call& call) {
  Store& store = call.app.state<Store>();
  PreviousRun previous = call.app.state<RunStateHandle>().previous();
  return to_answer(
      whats_new_state_json(build_whats_new_state(store, running_version(), previous.version)));
}

}  // namespace

void register_whats_new_commands(CommandTable& table) {
  table.add("whats_new_release", RunMode::AtOnce, [](const Call&) -> CommandResult {
    return to_answer(whats_new_notes(running_version()));
  });
  table.add("whats_new_state", RunMode::AtOnce, state_answer);
  table.add("mark_whats_new_seen", RunMode::AtOnce, [](const Call& call) {
    // The mark has to come first: state_answer builds on the stored version, so the caller gets
    // the state after the mark and needs no second call.
    mark_whats_new_seen(call.app.state<Store>());
    return state_answer(call);
  });
}

}  // namespace tov::store
