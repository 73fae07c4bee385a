#pragma once

// The application handle every command, handler and task is given. It is toolkit-free:
// the GTK shell implements it (src/platform), unit tests use a fake (tests/support).

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <unordered_map>

#include "base/json.h"

namespace tov {

class Shell;  // windows, views, dialogs, opener, clipboard: src/core/shell.h

// Prints a fatal message and aborts: no exit event runs, so the run record stays "unclean".
[[noreturn]] inline void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

template <typename T>
std::string type_name() {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(T).name();
  std::free(demangled);
  return name;
}

// Managed objects, registered once and found by their type.
class StateRegistry {
 public:
  // Registering a type that is already managed keeps the first object; returns false then.
  template <typename T>
  bool manage(std::shared_ptr<T> object) {
    std::lock_guard lock(m_mutex);
    return m_objects.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(object)))
        .second;
  }

  template <typename T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(m_mutex);
    auto it = m_objects.find(std::type_index(typeid(T)));
    if (it == m_objects.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // A lookup that finds nothing is fatal: start-up order makes it unreachable.
  template <typename T>
  T& state() const {
    auto object = try_state<T>();
    if (!object) fatal("state() called before manage() for " + type_name<T>());
    return *object;
  }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_objects;
};

class App : public StateRegistry {
 public:
  virtual ~App() = default;

  // Events to the interface. Thread-safe; delivery happens on the main thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view window_label, std::string_view event,
                       const Json& payload) = 0;
  // Whether any interface view of the window listens for the event (window or any scope).
  virtual bool window_listens(std::string_view window_label, std::string_view event) const = 0;
  // As emit_to, for an event the window's interface must not miss while it is still starting
  // (the user's shortcut): when no view of the window listens for it yet, it reaches the first
  // that does, in the order sent, unless the window goes first.
  virtual void emit_to_when_heard(std::string_view window_label, std::string_view event,
                                  const Json& payload) {
    emit_to(window_label, event, payload);
  }

  // Threads. Posting from the main thread runs inline, so waiting on it never deadlocks.
  virtual bool on_main_thread() const = 0;
  virtual void post_main(std::function<void()> work) = 0;
  virtual void spawn_task(std::function<void()> work) = 0;      // worker pool
  virtual void spawn_blocking(std::function<void()> work) = 0;  // pool for blocking calls

  // Runs `work` on the main thread and waits for its result (inline when already there).
  template <typename F>
  auto run_main_sync(F&& work) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (on_main_thread()) return work();
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto future = task->get_future();
    post_main([task] { (*task)(); });
    return future.get();
  }

  // The native services (windows, web views, dialogs, opener, clipboard); null in unit tests
  // that do not need them.
  virtual Shell* shell() { return nullptr; }

  // Asks the event loop to end with the status; runs the exit events first.
  virtual void request_exit(int status) = 0;
};

}  // namespace tov
