#include "core/command.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/parking.h"

namespace tov {

void CommandTable::add(std::string name, RunMode mode, CommandHandler handler) {
  m_entries.insert_or_assign(std::move(name), CommandEntry{mode, std::move(handler)});
}

void CommandTable::add_in_order(std::string name, QueueOf queue, CommandHandler handler) {
  m_entries.insert_or_assign(std::move(name),
                             CommandEntry{RunMode::InOrder, std::move(handler), std::move(queue)});
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = m_entries.find(name);
  return it == m_entries.end() ? nullptr : &it->second;
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

namespace {
// A body that throws still answers once, so the interface's promise never hangs.
CommandResult run_guarded(const CommandEntry& entry, const Call& call) {
  try {
    return entry.handler(call);
  } catch (const std::exception& e) {
    return Error{std::string("internal error: ") + e.what()};
  }
}
}  // namespace

bool dispatch(const CommandTable& table, Call call, Reply reply) {
  const CommandEntry* entry = table.find(call.name);
  if (!entry) return false;
  if (entry->mode == RunMode::AtOnce) {
    reply(run_guarded(*entry, call));
    return true;
  }
  App& app = call.app;
  auto shared_call = std::make_shared<Call>(std::move(call));
  // A body that parks (it met the keyring's unlock prompt) gives its worker back and runs again
  // once the prompt is answered; only the run that does not park answers.
  auto body = [entry, shared_call, reply = std::move(reply)] {
    CommandResult result = run_guarded(*entry, *shared_call);
    if (current_task_parked()) return;
    reply(std::move(result));
  };
  // An in-order call joins its queue once; a run again after parking joins it at its end.
  std::shared_ptr<SerialQueue> queue =
      entry->mode == RunMode::InOrder ? entry->queue(*shared_call) : nullptr;
  auto repost = [&app, mode = entry->mode, queue](std::function<void()> again) {
    switch (mode) {
      case RunMode::Blocking:
        app.spawn_blocking(std::move(again));
        break;
      case RunMode::InOrder:
        queue->post(app, std::move(again));
        break;
      default:
        app.spawn_task(std::move(again));
        break;
    }
  };
  repost([body = std::move(body), repost] { run_parkable(body, repost); });
  return true;
}

}  // namespace tov
