#pragma once

// The application handle of the running browser: managed state, events to the interface
// views, the main thread and the two worker pools, the command bridge, and the event loop
// with its exit. Owns the GTK shell.

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/command.h"
#include "core/run_event.h"
#include "platform/desktop/deep_links.h"
#include "platform/ground/context.h"
#include "platform/ground/worker_pool.h"
#include "platform/interface/bridge.h"
#include "platform/interface/listener_registry.h"

typedef struct _GMainLoop GMainLoop;

namespace tov::platform {

class GtkShell;

enum class LastWindowClosed { RequestExit, KeepRunning };

struct ShellOptions {
  bool automation = false;  // test builds only: a WebDriver session may drive the interface
  LastWindowClosed last_window_closed = LastWindowClosed::RequestExit;
  std::string interface_data_dir;          // empty: the default profile's folder
  std::string window_state_file;           // empty: no window state kept
  const CommandTable* commands = nullptr;  // the dispatcher's table; none: no commands
};

class ShellApp final : public App {
 public:
  // On the main thread, which it records as such; no toolkit call yet.
  explicit ShellApp(ShellOptions options);
  ~ShellApp() override;

  // After gtk_init, on the main thread: the shell built from the generated context.
  void build(AppContext context, const std::vector<std::string>& argv);

  // Runs the event loop until an exit; `on_ready` runs first thing inside it. Raises the Exit
  // run event after the loop and returns the exit status.
  int run_loop(std::function<void()> on_ready);

  // Asks for the exit the last window's close makes (main thread): at once when the loop has
  // started and its first work (the set-up) is done, else right after it.
  void exit_when_started();

  void set_run_event_handler(std::function<void(const RunEvent&)> handler) {
    m_run_event_handler = std::move(handler);
  }

  // A later start handed over its command line (main thread): the deep-link step, then the
  // window "main" is shown and focused.
  void second_start(const std::vector<std::string>& argv, const std::string& cwd);

  // ---- App ----
  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view window_label, std::string_view event, const Json& payload) override;
  bool window_listens(std::string_view window_label, std::string_view event) const override;
  void emit_to_when_heard(std::string_view window_label, std::string_view event,
                          const Json& payload) override;
  bool on_main_thread() const override;
  void post_main(std::function<void()> work) override;
  void spawn_task(std::function<void()> work) override;
  void spawn_blocking(std::function<void()> work) override;
  Shell* shell() override;
  void request_exit(int status) override;

  // ---- For the shell's own parts ----
  GtkShell* gtk_shell() { return m_shell.get(); }
  const AppContext& context() const { return m_context; }
  Bridge& bridge() { return *m_bridge; }
  ListenerRegistry& listeners() { return m_listeners; }
  DeepLinks& deep_links() { return *m_deep_links; }
  // Delivers an event (as JSON text) to the listeners it reaches; main thread.
  void deliver(Reach reach, std::string_view window_label, std::string_view event,
               const std::string& payload_json);
  // The last window has gone.
  void last_window_closed();
  // The window has gone: the events waiting for its interface to listen are dropped. Main
  // thread.
  void forget_unheard(std::string_view window_label);

 private:
  void begin_exit(std::optional<int> code);
  // Queues work that needs this app; dropped when the app is gone by then.
  void post_to_self(std::function<void(ShellApp&)> work);

  ShellOptions m_options;
  AppContext m_context;
  ListenerRegistry m_listeners;
  // Events waiting for a window's interface to listen for them: event and payload text, in the
  // order sent, by window. Main thread.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> m_unheard;
  std::unique_ptr<DeepLinks> m_deep_links;
  std::unique_ptr<Bridge> m_bridge;
  std::unique_ptr<GtkShell> m_shell;
  WorkerPool m_tasks;
  WorkerPool m_blocking;
  GMainLoop* m_loop = nullptr;
  std::function<void(const RunEvent&)> m_run_event_handler;
  bool m_exiting = false;
  bool m_started = false;       // the loop's first work is done
  bool m_exit_pending = false;  // an exit asked for before that
  int m_exit_status = 0;
  // Work queued for the main thread finds out through this whether the app is still there.
  std::shared_ptr<ShellApp*> m_self;
};

}  // namespace tov::platform
