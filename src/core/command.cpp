#include "core/command.h"

#include <exception>
#include <memory>
#include <utility>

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
  auto run = [entry, shared_call, reply = std::move(reply)] {
    reply(run_guarded(*entry, *shared_call));
  };
  switch (entry->mode) {
    case RunMode::Blocking:
      app.spawn_blocking(std::move(run));
      break;
    case RunMode::InOrder:
      entry->queue(*shared_call)->post(app, std::move(run));
      break;
    default:
      app.spawn_task(std::move(run));
      break;
  }
  return true;
}

}  // namespace tov
