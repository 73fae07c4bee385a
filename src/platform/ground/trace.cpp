#include "platform/ground/trace.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "base/build_config.h"

namespace tov::platform {

bool tracing() {
  static const bool on = config::test_build() && std::getenv("TOVRELIN_TRACE") != nullptr;
  return on;
}

void trace(std::string_view line) {
  if (!tracing()) return;
  std::fprintf(stderr, "[TRACE] %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

namespace {

GPollFunc g_poll = nullptr;
gint64 g_left_poll = 0;  // monotonic µs; 0 before the first poll

// The time between leaving one poll and entering the next is the loop's work for that pass:
// no input is seen meanwhile.
gint watched_poll(GPollFD* fds, guint count, gint timeout) {
  const gint64 entered = g_get_monotonic_time();
  if (g_left_poll != 0 && entered - g_left_poll >= 1000) {
    std::fprintf(stderr, "[TRACE] main-loop busy %.1f until %.1f\n",
                 static_cast<double>(entered - g_left_poll) / 1000.0,
                 static_cast<double>(g_get_real_time()) / 1000.0);
  }
  const gint ready = g_poll(fds, count, timeout);
  g_left_poll = g_get_monotonic_time();
  return ready;
}

}  // namespace

void watch_main_loop() {
  if (!tracing() || g_poll) return;
  GMainContext* context = g_main_context_default();
  g_poll = g_main_context_get_poll_func(context);
  g_main_context_set_poll_func(context, watched_poll);
}

}  // namespace tov::platform
