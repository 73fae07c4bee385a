// A stand-in for the desktop services a journey needs on its session bus, as another program:
//
//   desktop_standin file-manager        serves org.freedesktop.FileManager1
//   desktop_standin portal <code>       serves the portal's OpenDirectory, answering <code>
//   desktop_standin portal open         the same, never answering (a chooser left open)
//
// Prints "ready" once it owns the name, then one line per item it is asked to show (the portal:
// the folder's file), and ends when its standard input closes, leaving the bus.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_desktop_portal.h"
#include "fake_file_manager.h"

namespace {

gboolean on_input_closed(gint, GIOCondition, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::unique_ptr<tov::testing::FakeFileManager> manager;
  std::unique_ptr<tov::testing::FakeDesktopPortal> portal;
  if (mode == "file-manager") {
    manager = std::make_unique<tov::testing::FakeFileManager>();
  } else if (mode == "portal" && argc > 2) {
    const std::string code = argv[2];
    portal = std::make_unique<tov::testing::FakeDesktopPortal>(
        code == "open" ? std::nullopt
                       : std::optional<guint32>(std::strtoul(code.c_str(), nullptr, 10)));
  } else {
    std::fprintf(stderr, "usage: %s file-manager | portal <code>|open\n", argv[0]);
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_fd_add(0, GIOCondition(G_IO_HUP | G_IO_ERR | G_IO_IN), on_input_closed, loop);
  // Reports what was shown as it happens.
  struct Report {
    tov::testing::FakeFileManager* manager;
    tov::testing::FakeDesktopPortal* portal;
    std::size_t done = 0;
  } report{manager.get(), portal.get()};
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Report*>(data);
        const std::vector<std::string>& shown = r->manager ? r->manager->shown : r->portal->asked;
        while (r->done < shown.size()) {
          std::printf("%s\n", shown[r->done++].c_str());
          std::fflush(stdout);
        }
        return G_SOURCE_CONTINUE;
      },
      &report);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
