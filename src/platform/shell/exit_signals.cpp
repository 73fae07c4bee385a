#include "platform/shell/exit_signals.h"

#include <dlfcn.h>
#include <gdk/gdk.h>
#include <glib-unix.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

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

// ---- The display's end ----------------------------------------------------------------------

// How long the road without the display may take (the session and run record reach the disk,
// on a machine that may be busy with the rest of the logout) before the process ends anyway.
constexpr auto kDisplayEndBound = std::chrono::seconds(20);

std::function<void()>& display_end_road() {
  static std::function<void()> road;
  return road;
}

// Runs the road on a thread of its own, so a lock that the thread meeting the display's end
// holds cannot stop it; that thread waits, then ends the process. No X, Wayland or GTK call
// runs on this way: the connection is gone, and the toolkit is in the middle of a call.
[[noreturn]] void end_without_display(const char* what) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    // Another thread met it too: that one ends the process.
    for (;;) pause();
  }
  trace(std::string("ending: ") + what + " went away");
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> finished = done->get_future();
  std::thread([done] {
    bool ok = false;
    try {
      if (display_end_road()) display_end_road()();
      ok = true;
    } catch (...) {
    }
    done->set_value(ok);
  }).detach();
  const bool clean = finished.wait_for(kDisplayEndBound) == std::future_status::ready &&
                     finished.get();
  if (!clean) trace("the run did not end in order without the display");
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(clean ? 0 : 1);
}

// Xlib calls this when the connection to the X server breaks, and ends the process itself if
// it returns.
int on_x_connection_lost(void*) {
  end_without_display("the X display");
}

using XIOErrorHandlerFn = int (*)(void*);
using SetXIOErrorHandlerFn = XIOErrorHandlerFn (*)(XIOErrorHandlerFn);
using WaylandDisplayOfFn = void* (*)(GdkDisplay*);
using WaylandFdFn = int (*)(void*);

// libX11 and libwayland-client come with GDK's backends: looked up where they are loaded.
template <typename Fn>
Fn loaded_symbol(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

bool display_is(GdkDisplay* display, const char* type_name) {
  const GType type = g_type_from_name(type_name);
  return type != 0 && G_TYPE_CHECK_INSTANCE_TYPE(display, type);
}

struct HangUpSource {
  GSource source;
  GPollFD fd;
  std::function<void()>* hung_up;
};

bool fd_hung_up(int fd) {
  pollfd probe{fd, 0, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR)) != 0;
}

// Looked at before the sources of lower priority are prepared: GDK's flushes to a connection
// that is gone, and ends the process, in its own prepare.
gboolean hang_up_prepare(GSource* base, gint* timeout) {
  *timeout = -1;
  return fd_hung_up(reinterpret_cast<HangUpSource*>(base)->fd.fd);
}

gboolean hang_up_check(GSource* base) {
  return (reinterpret_cast<HangUpSource*>(base)->fd.revents & (G_IO_HUP | G_IO_ERR)) != 0;
}

gboolean hang_up_dispatch(GSource* base, GSourceFunc, gpointer) {
  auto* source = reinterpret_cast<HangUpSource*>(base);
  std::function<void()> hung_up = std::move(*source->hung_up);
  if (hung_up) hung_up();
  return G_SOURCE_REMOVE;
}

void hang_up_finalize(GSource* base) {
  delete reinterpret_cast<HangUpSource*>(base)->hung_up;
}

GSourceFuncs hang_up_funcs = {hang_up_prepare, hang_up_check, hang_up_dispatch, hang_up_finalize,
                              nullptr, nullptr};

}  // namespace

unsigned watch_for_hang_up(int fd, std::function<void()> hung_up) {
  GSource* base = g_source_new(&hang_up_funcs, sizeof(HangUpSource));
  auto* source = reinterpret_cast<HangUpSource*>(base);
  source->hung_up = new std::function<void()>(std::move(hung_up));
  source->fd.fd = fd;
  source->fd.events = G_IO_HUP | G_IO_ERR;
  source->fd.revents = 0;
  g_source_add_poll(base, &source->fd);
  g_source_set_priority(base, G_PRIORITY_HIGH);
  g_source_set_name(base, "display hang-up");
  const unsigned id = g_source_attach(base, nullptr);
  g_source_unref(base);
  return id;
}

void end_run_on_display_loss(std::function<void()> end) {
  display_end_road() = std::move(end);
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  if (display_is(display, "GdkX11Display")) {
    // In place of GDK's handler, which ends the process at once with status 1.
    if (auto set = loaded_symbol<SetXIOErrorHandlerFn>("XSetIOErrorHandler")) {
      set(on_x_connection_lost);
      trace("display end: X I/O error handler in place");
    }
    return;
  }
  if (display_is(display, "GdkWaylandDisplay")) {
    auto wl_display_of = loaded_symbol<WaylandDisplayOfFn>("gdk_wayland_display_get_wl_display");
    auto fd_of = loaded_symbol<WaylandFdFn>("wl_display_get_fd");
    void* wl_display = wl_display_of ? wl_display_of(display) : nullptr;
    if (!wl_display || !fd_of) return;
    watch_for_hang_up(fd_of(wl_display), [] { end_without_display("the Wayland compositor"); });
    trace("display end: Wayland hang-up watch in place");
  }
}

void end_run_on_signals(ShellApp& app) {
  SignalWatch& w = watch();
  w.app = &app;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    w.sources[i] =
        g_unix_signal_add(kEndingSignals[i], on_ending_signal, GINT_TO_POINTER(kEndingSignals[i]));
  }
}

}  // namespace tov::platform
