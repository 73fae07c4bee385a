#include "app/run.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/run_events.h"
#include "app/setup.h"
#include "base/build_config.h"
#include "base/paths.h"
#include "browser/commands/menu_actions.h"
#include "browser/model/browser_state.h"
#include "core/window_privacy.h"
#include "platform/desktop/single_instance.h"
#include "platform/ground/context.h"
#include "platform/ground/trace.h"
#include "platform/menus/native_menus.h"
#include "platform/pages/page_leave.h"
#include "platform/pages/page_wiring.h"
#include "platform/pages/tab_views.h"
#include "platform/shell/automation_views.h"
#include "platform/shell/exit_signals.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "platform/windows/window_state.h"
#include "update/restart_pages.h"

namespace tov {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<platform::AppContext> context;
  std::string failure;
};

void* context_thread_main(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "gen-context");
  try {
    job->context = platform::generate_context();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// The generated context is built on a thread of its own with a large stack, as parsing the
// embedded manifests may nest deeply.
platform::AppContext build_context() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated context failed during its creation: %s\n",
                 job.failure.c_str());
    std::fflush(stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

std::string current_dir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

}  // namespace

void run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const bool automation =
      platform::automation_requested(args, std::getenv("WEBKIT_INSPECTOR_SERVER"));

  // 1. The services, in order: single instance, deep links, opener, clipboard, dialogs and the
  //    window-state keeper. The last five are parts of the shell, configured here and set up
  //    when the application is built.
  platform::SingleInstance single_instance(config::app_id());
  platform::ShellOptions options;
  options.automation = automation;
  options.commands = &command_table();
  options.window_state_file = app_config_dir() + "/" + platform::kWindowStateFileName;
  auto app = std::make_unique<platform::ShellApp>(options);
  // A desktop's logout from here on ends the run in order, not as a crash.
  platform::end_run_on_signals(*app);

  // 2. The browser state is the first managed object.
  auto browser_state = std::make_shared<browser::BrowserState>();
  app->manage(browser_state);
  // The profile store's commands refuse private windows by what the window list says.
  app->manage(std::make_shared<WindowPrivacy>([browser_state](std::string_view label) {
    return browser_state->window_manager.with([&](const browser::WindowManager& manager) {
      const browser::WindowEntry* entry = manager.find_entry(label);
      return entry && manager.entry_is_private(*entry);
    });
  }));
  // The single-instance claim lives as long as this function, that is the process.
  app->manage(std::shared_ptr<InstanceClaim>(&single_instance, [](InstanceClaim*) {}));

  // 3. The native-menu selection handler is installed here by the page tools.

  // 4. The generated context, on its own thread.
  platform::AppContext context = build_context();

  // 5. The dispatcher is the application's command table, given to the bridge above; the
  //    set-up hook is `app_setup`, run below when the loop is ready.
  app->set_run_event_handler([&app](const RunEvent& event) { on_run_event(*app, event); });

  // 6. Build: a later start hands over before anything needs a display.
  auto role = single_instance.claim(args, current_dir());
  if (!role) {
    std::fprintf(stderr, "%s\n", role.message().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (*role == platform::InstanceRole::Second) {
    platform::trace("handed over to the running instance");
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (!gtk_init_check(&argc, &argv))
    fatal("error while building the application: the display cannot be opened");
  app->build(std::move(context), args);
  platform::install_tab_views(*app);
  platform::install_page_handlers(*app);
  // A restart into an installed update asks the pages first, as the last window's close does.
  {
    platform::ShellApp* asking = app.get();
    auto pages = std::make_shared<update::RestartPages>();
    pages->ask = [asking](update::RestartAnswered done) {
      asking->post_main([asking, done = std::move(done)] {
        platform::ask_every_page_to_leave(*asking, [done](platform::LeaveAnswer answer) {
          done(answer == platform::LeaveAnswer::Leave ? update::RestartAnswer::Restart
                                                      : update::RestartAnswer::Stay);
        });
      });
    };
    pages->call_off = [asking] {
      asking->post_main([asking] { platform::call_back_every_page(*asking); });
    };
    app->manage(std::move(pages));
  }
  // The one handler of every native menu's chosen item.
  platform::install_native_menus(*app, [shell_app = app.get()](std::string_view item_id) {
    browser::on_menu_event(*shell_app, item_id);
  });
  if (automation) platform::install_automation_views(*app);
  platform::ShellApp* shell_app = app.get();
  single_instance.set_handler([shell_app](std::vector<std::string> argv, std::string cwd) {
    shell_app->second_start(argv, cwd);
  });

  // A desktop that takes the display away ends the run as its signal would, as far as that goes
  // without the display: the exit hooks need none.
  platform::end_run_on_display_loss([shell_app] {
    on_run_event(*shell_app, RunEvent{RunEventKind::Exit, 0});
  });

  platform::watch_main_loop();
  // 7. The loop: the configured window first, then the set-up hook.
  int status = app->run_loop([shell_app] {
    const auto& main_window = shell_app->context().main_window;
    WindowSpec spec;
    spec.label = main_window.label;
    auto created = shell_app->shell()->create_window(spec);
    if (!created) fatal("error while building the application: " + created.message());
    auto setup = app_setup(*shell_app);
    if (!setup) fatal("Failed to setup app: " + setup.message());
    platform::trace("set-up done");
  });
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads may still be blocked in calls that never return (a dialog, the keyring):
  // the process ends without waiting for them.
  std::_Exit(status);
}

}  // namespace tov
