#include <gtest/gtest.h>

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/shell/exit_signals.h"

namespace tov::platform {
namespace {

// A compositor's connection as GDK's event source watches it: data to read at normal priority.
struct Connection {
  Connection() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~Connection() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int ours() const { return fds[0]; }
  void compositor_ends() {
    close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

// The Wayland compositor gone: the browser's watch hears it before GDK's own event source looks
// at the connection (which would end the process at once), and only then.
TEST(DisplayHangUp, TheWatchHearsTheCompositorGoBeforeTheToolkitDoes) {
  Connection connection;
  std::vector<std::string> heard;
  const guint watch = watch_for_hang_up(connection.ours(), [&] { heard.push_back("watch"); });
  const guint toolkit = g_unix_fd_add(
      connection.ours(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer data) -> gboolean {
        static_cast<std::vector<std::string>*>(data)->push_back("toolkit");
        return G_SOURCE_CONTINUE;
      },
      &heard);

  // Events to read are the toolkit's, not an end.
  ASSERT_EQ(write(connection.fds[1], "event", 5), 5);
  while (heard.empty()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(heard, std::vector<std::string>{"toolkit"});
  char drained[8];
  ASSERT_EQ(read(connection.ours(), drained, sizeof drained), 5);
  heard.clear();

  connection.compositor_ends();
  g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(heard, std::vector<std::string>{"watch"});
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, watch), nullptr);  // heard once
  g_source_remove(toolkit);
}

}  // namespace
}  // namespace tov::platform
