/*
 * Holds the browser's GTK main loop, two worker pools, command bridge and shell together from
 * start to exit. The constructor makes the loop and the pools, build() adds the bridge and then
 * the shell, run_loop() blocks until begin_exit() quits the loop, and the destructor lets the
 * workers end before it takes the rest down. Events are turned into JSON text in the caller's
 * thread and posted to the main thread, where deliver() runs them as scripts in the listening
 * views. The waiting events and the exit state belong to the main thread, so other threads reach
 * them through post_to_self().
 */
#include "platform/shell/shell_app.h"

#include <atomic>
#include <thread>

#include <glib.h>

#include <algorithm>
#include <cstdio>

#include "base/paths.h"
#include "base/private_files.h"
#include "browser/navigation/address_log.h"
#include "platform/ground/main_thread.h"
#include "platform/ground/trace.h"
#include "platform/shell/gtk_shell.h"

namespace tov::platform {

namespace {

// hardware_concurrency() may return 0 when the count is unknown: that becomes 2, and the second
// limit then 4. A machine with 16 cores gets 16.
PoolLimits task_limits() {
  std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
  return PoolLimits{2, std::max<std::size_t>(4, cores), std::chrono::seconds(10)};
}

// Blocking calls (keyring, waiting for a dialog) may pile up; they get threads of their own.
PoolLimits blocking_limits() {
  return PoolLimits{0, 64, std::chrono::seconds(10)};
}

}  // namespace

ShellApp::ShellApp(ShellOptions options)
    : m_options(std::move(options)),
      m_tasks("tov-task", task_limits()),
      m_blocking("tov-blocking", blocking_limits()) {
  mark_main_thread();
  // A shared cell that outlives the app: queued work holds a copy of it, and the destructor
  // empties it.
  m_self = std::make_shared<ShellApp*>(this);
  m_loop = g_main_loop_new(nullptr, FALSE);
  // Listeners are added on the main thread, by the bridge.
  m_listeners.on_added([this](std::string_view window_label, std::string_view event) {
    auto it = m_unheard.find(window_label);
    if (it == m_unheard.end()) return;
    std::vector<std::string> heard;
    // Takes out the payloads of this event in the order sent and leaves the others waiting: with
    // a:1, b:2, a:3 kept, a listener for a gets 1 and 3, and b:2 stays.
    std::erase_if(it->second, [&](const auto& waiting) {
      if (waiting.first != event) return false;
      heard.push_back(waiting.second);
      return true;
    });
    if (it->second.empty()) m_unheard.erase(it);
    const std::string label(window_label);
    // Delivered only once m_unheard is settled, so nothing that delivery sets off meets a
    // half-changed list.
    for (const auto& payload : heard) deliver(Reach::WindowAndAny, label, event, payload);
  });
}

// The cell is emptied first, so work from post_to_self() that the loop below still serves does
// nothing.
ShellApp::~ShellApp() {
  *m_self = nullptr;
  // Work still running may reach the shell: let it end before the shell goes. A task may be
  // waiting for the main thread at this moment (a command quitting half-way), so the main
  // context keeps serving posted work until every worker has ended; otherwise both would wait
  // for each other forever.
  std::atomic<bool> workers_done{false};
  std::thread stopper([this, &workers_done] {
    m_tasks.shutdown();
    m_blocking.shutdown();
    workers_done = true;
    // The iteration below sleeps until something is ready. The flag is set before this wake-up, so
    // the main thread can't sleep on past the end of the last worker.
    g_main_context_wakeup(nullptr);
  });
  while (!workers_done) g_main_context_iteration(nullptr, TRUE);
  stopper.join();
  // The shell goes before the bridge, the reverse of build(): bridge() dereferences m_bridge,
  // which must be there as long as the shell is.
  m_shell.reset();
  m_bridge.reset();
  g_main_loop_unref(m_loop);
}

void ShellApp::build(AppContext context, const std::vector<std::string>& argv) {
  m_context = std::move(context);
  m_deep_links = std::make_unique<DeepLinks>(m_context.deep_link_schemes);
  m_deep_links->take_start_arguments(argv);
  // Static, so that a reference to the empty table stays valid however long the bridge uses it.
  static const CommandTable kNoCommands;
  const CommandTable& table = m_options.commands ? *m_options.commands : kNoCommands;
  // The bridge is made before the shell, so the handler looks m_shell up at each call; until the
  // shell is there, a window command gets the error.
  m_bridge = std::make_unique<Bridge>(*this, table, m_context.capability, m_listeners,
                                      [this](std::string_view label, WindowOp op) -> Status {
                                        if (!m_shell || !m_shell->has_window(label))
                                          return Error{"the window is gone"};
                                        switch (op) {
                                          case WindowOp::StartDragging:
                                            return m_shell->start_dragging(label);
                                          case WindowOp::ToggleMaximize:
                                            m_shell->toggle_maximize(label);
                                            break;
                                          case WindowOp::Minimize:
                                            m_shell->minimize(label);
                                            break;
                                          case WindowOp::Close:
                                            m_shell->close_window_as_user(label);
                                            break;
                                        }
                                        return ok_status();
                                      });
  GtkShell::Options shell_options;
  shell_options.automation = m_options.automation;
  shell_options.interface_data_dir = m_options.interface_data_dir.empty()
                                         ? app_data_dir(m_context.identifier) + "/profiles/default"
                                         : m_options.interface_data_dir;
  shell_options.window_state_file = m_options.window_state_file;
  // The engine makes the interface's data folder (and any missing folder above it) as it
  // starts, open to everyone; made here first, they are the user's alone.
  if (std::filesystem::path(shell_options.interface_data_dir).is_absolute()) {
    (void)make_private_folders(shell_options.interface_data_dir);
  }
  m_shell = std::make_unique<GtkShell>(*this, m_context, std::move(shell_options));
}

int ShellApp::run_loop(std::function<void()> on_ready) {
  // Quitting a loop that isn't running yet has no effect, so an exit begun earlier must be caught
  // here. on_ready is then never called, but the Exit event is still raised.
  if (!m_exiting) {
    auto first = [this, on_ready = std::move(on_ready)] {
      if (on_ready) on_ready();
      m_started = true;
      // An exit asked for while on_ready ran was only noted, since m_started was still false; it
      // is made now.
      if (m_exit_pending) begin_exit(std::nullopt);
    };
    {
      // GLib takes a plain function and a pointer, so the closure lives on the heap until the
      // source's destroy function deletes it.
      auto* ready = new std::function<void()>(std::move(first));
      g_idle_add_full(
          G_PRIORITY_HIGH,
          [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          ready, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    if (!m_exiting) g_main_loop_run(m_loop);
  }
  if (m_shell) m_shell->save_window_state();
  if (m_run_event_handler) m_run_event_handler(RunEvent{RunEventKind::Exit, m_exit_status});
  return m_exit_status;
}

// The first call decides: after begin_exit(3), a last window closing leaves the status at 3.
// Without a code the status is 0, but the handler still sees that none was given. m_exiting is set
// before the handler runs, so an exit asked for from inside it returns at once.
void ShellApp::begin_exit(std::optional<int> code) {
  if (m_exiting) return;
  m_exiting = true;
  m_exit_status = code.value_or(0);
  if (m_run_event_handler) m_run_event_handler(RunEvent{RunEventKind::ExitRequested, code});
  g_main_loop_quit(m_loop);
}

void ShellApp::exit_when_started() {
  if (!m_started) {
    m_exit_pending = true;
    return;
  }
  begin_exit(std::nullopt);
}

// The check runs on the main thread, so it needs no lock as long as the app is destroyed there
// too.
void ShellApp::post_to_self(std::function<void(ShellApp&)> work) {
  post_main([self = m_self, work = std::move(work)] {
    if (*self) work(**self);
  });
}

void ShellApp::request_exit(int status) {
  post_to_self([status](ShellApp& app) { app.begin_exit(status); });
}

void ShellApp::last_window_closed() {
  if (m_options.last_window_closed == LastWindowClosed::RequestExit) begin_exit(std::nullopt);
}

void ShellApp::second_start(const std::vector<std::string>& argv, const std::string&) {
  if (m_deep_links) {
    if (auto link = m_deep_links->take_second_start(argv)) {
      // The sign-in callback's code stays out of the trace.
      trace("second start: deep link " + browser::loggable_address(*link));
      emit(kDeepLinkEvent, Json::array({*link}));
    } else {
      trace("second start: no deep link");
    }
  }
  if (!m_shell || !m_shell->has_window("main")) return;
  // Queued behind the link's event; each step looks at m_shell anew when it runs.
  post_to_self([](ShellApp& app) {
    if (app.m_shell) app.m_shell->show_window("main");
  });
  post_to_self([](ShellApp& app) {
    if (app.m_shell) app.m_shell->focus_window("main");
  });
}

void ShellApp::emit(std::string_view event, const Json& payload) {
  // Made into text now, because the caller's payload may be gone when the queued work runs.
  std::string text = json_text(payload);
  post_to_self([event = std::string(event), text = std::move(text)](ShellApp& app) {
    app.deliver(Reach::Everyone, "", event, text);
  });
}

void ShellApp::emit_to(std::string_view window_label, std::string_view event, const Json& payload) {
  std::string text = json_text(payload);
  post_to_self([label = std::string(window_label), event = std::string(event),
                text = std::move(text)](ShellApp& app) {
    app.deliver(Reach::WindowAndAny, label, event, text);
  });
}

void ShellApp::deliver(Reach reach, std::string_view window_label, std::string_view event,
                       const std::string& payload_json) {
  if (!m_shell) return;
  // One script per view, carrying the ids of its listeners. An event without listeners is dropped
  // here.
  for (const auto& target : m_listeners.targets(reach, window_label, event))
    m_shell->evaluate_in_interface(target.view_label,
                                   delivery_script(target.ids, event, payload_json));
}

void ShellApp::emit_to_when_heard(std::string_view window_label, std::string_view event,
                                  const Json& payload) {
  std::string text = json_text(payload);
  post_to_self([label = std::string(window_label), event = std::string(event),
                text = std::move(text)](ShellApp& app) {
    // Checked on the main thread, where listeners are also added, so none can slip in between the
    // check and the queueing. An event for a window that is gone isn't kept, as nothing would
    // collect it.
    if (!app.m_listeners.window_listens(label, event) && app.m_shell &&
        app.m_shell->has_window(label)) {
      app.m_unheard[label].emplace_back(event, text);
      return;
    }
    app.deliver(Reach::WindowAndAny, label, event, text);
  });
}

void ShellApp::forget_unheard(std::string_view window_label) {
  // Otherwise a later window with the same label would get the old one's events. Erased by
  // iterator, since erasing by a string_view key needs C++23.
  if (auto it = m_unheard.find(window_label); it != m_unheard.end()) m_unheard.erase(it);
}

bool ShellApp::window_listens(std::string_view window_label, std::string_view event) const {
  return m_listeners.window_listens(window_label, event);
}

bool ShellApp::on_main_thread() const {
  return is_main_thread();
}

void ShellApp::post_main(std::function<void()> work) {
  post_to_main(std::move(work));
}

void ShellApp::spawn_task(std::function<void()> work) {
  m_tasks.post(std::move(work));
}

void ShellApp::spawn_blocking(std::function<void()> work) {
  m_blocking.post(std::move(work));
}

// Null until build() has made the shell.
Shell* ShellApp::shell() {
  return m_shell.get();
}

}  // namespace tov::platform
