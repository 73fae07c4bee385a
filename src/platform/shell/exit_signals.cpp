#include "platform/shell/exit_signals.h"

#include <glib-unix.h>
#include <signal.h>

#include <array>
#include <string>

#include "platform/ground/trace.h"
#include "platform/shell/shell_app.h"

namespace tov::platform {

namespace {

constexpr std::array<int, 3> kEndingSignals{SIGTERM, SIGINT, SIGHUP};

struct SignalWatch {
  ShellApp* app = nullptr;
  std::array<guint, kEndingSignals.size()> sources{};
};

SignalWatch& watch() {
  static SignalWatch instance;
  return instance;
}

const char* signal_name(int signum) {
  switch (signum) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

gboolean on_ending_signal(gpointer data) {
  const int signum = GPOINTER_TO_INT(data);
  SignalWatch& w = watch();
  for (std::size_t i = 0; i < w.sources.size(); ++i) {
    if (w.sources[i] != 0 && kEndingSignals[i] != signum) g_source_remove(w.sources[i]);
    w.sources[i] = 0;
  }
  // From here on the next one ends the process, even while the exit waits on something (the
  // disk, at worst): the default action, not a watch that only the main loop would serve.
  for (int ending : kEndingSignals) signal(ending, SIG_DFL);
  trace(std::string("ending on ") + signal_name(signum));
  // The exit runs as work of its own, after this watch has gone.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer) -> gboolean {
        if (ShellApp* app = watch().app) app->exit_when_started();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void end_run_on_signals(ShellApp& app) {
  SignalWatch& w = watch();
  w.app = &app;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    w.sources[i] =
        g_unix_signal_add(kEndingSignals[i], on_ending_signal, GINT_TO_POINTER(kEndingSignals[i]));
  }
}

}  // namespace tov::platform
