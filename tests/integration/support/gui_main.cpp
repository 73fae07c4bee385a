#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/site_icons/icon_decoder/icon_decoder_entry.h"

namespace {

// An X display of the test program's own (Xvfb), for runs that ask for one: test programs run
// side by side, and on a shared display one program's menu holds the pointer and keyboard that
// another's needs, its windows take clicks meant for another's, and the clipboard is one.
// Xvfb picks a free display number itself and tells it on its standard output.
GSubprocess* start_own_display() {
  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                              G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  // Gone with this program, however it ends.
  g_subprocess_launcher_set_child_setup(
      launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, nullptr);
  GError* error = nullptr;
  GSubprocess* server =
      g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "1", "-screen", "0",
                                  "1600x1000x24", "-nolisten", "tcp", nullptr);
  g_object_unref(launcher);
  if (!server) {
    std::fprintf(stderr, "no display of its own: %s\n", error->message);
    g_error_free(error);
    return nullptr;
  }
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server));
  char* number = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
  g_object_unref(out);
  if (!number || !*number) {
    std::fprintf(stderr, "no display of its own: Xvfb did not start\n");
    g_free(number);
    g_subprocess_force_exit(server);
    g_object_unref(server);
    return nullptr;
  }
  setenv("DISPLAY", (std::string(":") + number).c_str(), 1);
  g_free(number);
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  // The browser runs its own program as its icon decoder; a test program is run the same way.
  if (tov::platform::started_as_icon_decoder(argc, argv)) return tov::platform::run_icon_decoder();
  // The test pages are served on 127.0.0.2 (and a second site on 127.0.0.3), addresses of this
  // machine that tabs otherwise refuse; the test build's switch lets those hosts through.
  setenv("TOVRELIN_LOOPBACK_PAGE_HOSTS", "127.0.0.2,127.0.0.3", 0);
  ::testing::InitGoogleTest(&argc, argv);
  GSubprocess* display = nullptr;
  if (const char* own = std::getenv("TOV_TEST_OWN_DISPLAY"); own && std::string(own) == "1") {
    display = start_own_display();
    if (!display) return 1;
  }
  const int status = RUN_ALL_TESTS();
  if (display) {
    g_subprocess_force_exit(display);
    g_subprocess_wait(display, nullptr, nullptr);
    g_object_unref(display);
  }
  return status;
}
