#pragma once

// The command road: a call from an interface view, the one table of command entries, and the
// dispatch of a call to its entry (at once on the main thread, or as a task on a worker).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "core/app.h"
#include "core/serial_queue.h"

namespace tov {

using CommandResult = Result<Json>;

// Who sent a call: the calling web view's label and the label of the window hosting it.
struct Caller {
  std::string window_label;
  std::string webview_label;
};

struct Call {
  App& app;
  std::string name;
  Json args = Json::object();  // normally an object of camelCase keys
  bool bytes_payload = false;  // arguments arrived as raw bytes (the interface never sends them)
  Caller caller;
};

// At once on the dispatching (main) thread; as a task on a worker; or, for a command that waits
// on something outside the browser (a page's answer, a dialog), on the pool for blocking calls,
// so a few waits that never end cannot take every worker; or as a task in its queue (InOrder),
// after every call of the same queue that was dispatched before it.
enum class RunMode { AtOnce, Task, Blocking, InOrder };

using CommandHandler = std::function<CommandResult(const Call&)>;
// Receives the one answer of a call; may be called from a worker thread.
using Reply = std::function<void(CommandResult)>;
// The body of a command whose answer comes from a callback (the desktop's answer to a request):
// it runs as a task, starts the work, hands `reply` on and returns, so no worker waits for the
// answer. `reply` answers the call once, from any thread.
using LaterHandler = std::function<void(const Call&, Reply)>;
// The queue an in-order call joins, looked up when it is dispatched.
using QueueOf = std::function<std::shared_ptr<SerialQueue>(const Call&)>;

// What becomes of a call that parks (it met the keyring's unlock prompt) while an identical
// call (same name, arguments and caller) is parked already: each runs again once the prompt is
// answered, or, for a read that a timer repeats, it joins the one parked first, whose single
// run again answers them all. A prompt left up then holds one such call per caller, not one
// per tick.
enum class WhenParked { EachRunsAgain, JoinIdentical };

struct CommandEntry {
  RunMode mode;
  CommandHandler handler;
  QueueOf queue;  // InOrder only
  WhenParked parked = WhenParked::EachRunsAgain;
  LaterHandler later;  // set instead of `handler` for a command answered later
};

// The identical calls parked together, by call (see WhenParked).
class ParkedCalls;

// The dispatcher's table: every subsystem adds its own entries by exact name.
class CommandTable {
 public:
  void add(std::string name, RunMode mode, CommandHandler handler,
           WhenParked parked = WhenParked::EachRunsAgain);
  // An in-order command: its calls run one at a time in the order they were dispatched, with
  // every other call of the same queue.
  void add_in_order(std::string name, QueueOf queue, CommandHandler handler);
  // A command whose answer comes later, from a callback (see LaterHandler). Its body runs as a
  // task, or on the pool for blocking calls when it does blocking work before handing on.
  void add_answered_later(std::string name, LaterHandler handler, RunMode mode = RunMode::Task);
  const CommandEntry* find(std::string_view name) const;
  // Shared by the calls of this table that join identical parked ones.
  const std::shared_ptr<ParkedCalls>& parked_calls() const { return m_parked; }
  std::size_t size() const { return m_entries.size(); }
  template <typename F>
  void for_each(F&& f) const {
    for (const auto& [name, entry] : m_entries) f(name, entry);
  }

 private:
  std::map<std::string, CommandEntry, std::less<>> m_entries;
  std::shared_ptr<ParkedCalls> m_parked;
};

// Runs a call: returns false for a name the table does not hold (the caller answers
// "Command <name> not found"); otherwise `reply` is called exactly once, inline for an
// at-once command, from a worker thread for a task or a blocking command.
bool dispatch(const CommandTable& table, Call call, Reply reply);

// The text a call gets when its name is unknown to the dispatcher.
std::string not_found_text(std::string_view name);

}  // namespace tov
