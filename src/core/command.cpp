#include "core/command.h"

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/parking.h"

namespace tov {

// The calls parked behind the one of each key that will run again (see WhenParked).
class ParkedCalls {
 public:
  // A leader: the call that runs again, with the replies of the calls that joined it.
  struct Group {
    std::vector<Reply> joined;
  };

  // A call that parked: joins the group parked under `key` (true: it is answered by that
  // group's run and must not run again itself), or leads it when none is parked.
  bool join_or_lead(const std::string& key, const std::shared_ptr<Group>& own, const Reply& reply) {
    std::lock_guard lock(m_mutex);
    auto [it, added] = m_waiting.try_emplace(key, own);
    if (added || it->second == own) return false;
    it->second->joined.push_back(reply);
    for (auto& r : own->joined) it->second->joined.push_back(std::move(r));
    own->joined.clear();
    return true;
  }

  // The leader runs again: calls that park from now on wait for a later run.
  void release(const std::string& key, const std::shared_ptr<Group>& own) {
    std::lock_guard lock(m_mutex);
    auto it = m_waiting.find(key);
    if (it != m_waiting.end() && it->second == own) m_waiting.erase(it);
  }

  std::vector<Reply> take_joined(const std::shared_ptr<Group>& own) {
    std::lock_guard lock(m_mutex);
    return std::exchange(own->joined, {});
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Group>> m_waiting;
};

void CommandTable::add(std::string name, RunMode mode, CommandHandler handler, WhenParked parked) {
  if (parked == WhenParked::JoinIdentical && !m_parked) m_parked = std::make_shared<ParkedCalls>();
  m_entries.insert_or_assign(std::move(name),
                             CommandEntry{mode, std::move(handler), nullptr, parked});
}

void CommandTable::add_in_order(std::string name, QueueOf queue, CommandHandler handler) {
  m_entries.insert_or_assign(std::move(name),
                             CommandEntry{RunMode::InOrder, std::move(handler), std::move(queue)});
}

void CommandTable::add_answered_later(std::string name, LaterHandler handler, RunMode mode) {
  CommandEntry entry{mode == RunMode::Blocking ? RunMode::Blocking : RunMode::Task, nullptr,
                     nullptr};
  entry.later = std::move(handler);
  m_entries.insert_or_assign(std::move(name), std::move(entry));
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

// Calls are identical when name, arguments and caller are.
std::string identical_call_key(const Call& call) {
  std::string key = call.name;
  for (const std::string* part : {&call.caller.window_label, &call.caller.webview_label}) {
    key += '\0';
    key += *part;
  }
  key += '\0';
  key += call.bytes_payload ? '1' : '0';
  key += call.args.dump(-1, ' ', false, Json::error_handler_t::replace);
  return key;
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
  if (entry->later) {
    auto body = [entry, call = std::move(call), reply = std::move(reply)] {
      // A body that throws after handing the reply on must not answer twice.
      auto answered = std::make_shared<std::atomic<bool>>(false);
      Reply once = [answered, reply](CommandResult result) {
        if (!answered->exchange(true)) reply(std::move(result));
      };
      try {
        entry->later(call, once);
      } catch (const std::exception& e) {
        once(Error{std::string("internal error: ") + e.what()});
      }
    };
    if (entry->mode == RunMode::Blocking) {
      app.spawn_blocking(std::move(body));
    } else {
      app.spawn_task(std::move(body));
    }
    return true;
  }
  auto shared_call = std::make_shared<Call>(std::move(call));
  // A body that parks (it met the keyring's unlock prompt) gives its worker back and runs again
  // once the prompt is answered; only the run that does not park answers.
  std::function<void()> body;
  if (entry->parked == WhenParked::JoinIdentical && table.parked_calls()) {
    body = [entry, shared_call, reply = std::move(reply), parked = table.parked_calls(),
            key = identical_call_key(*shared_call), own = std::make_shared<ParkedCalls::Group>()] {
      if (current_task_resumed()) parked->release(key, own);
      CommandResult result = run_guarded(*entry, *shared_call);
      if (current_task_parked()) {
        if (parked->join_or_lead(key, own, reply)) forgo_current_resume();
        return;
      }
      for (const auto& joined : parked->take_joined(own)) joined(result);
      reply(std::move(result));
    };
  } else {
    body = [entry, shared_call, reply = std::move(reply)] {
      CommandResult result = run_guarded(*entry, *shared_call);
      if (current_task_parked()) return;
      reply(std::move(result));
    };
  }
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
