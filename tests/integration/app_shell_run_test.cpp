// The real program, started and ended as a user would: the run record after a quit and after a
// kill, and the first-run setup window. Each start gets its own profile folders and its own
// session bus, so runs of other tests on the same display never meet it.

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "base/build_config.h"
#include "gui_test.h"
#include "local_http_server.h"

extern char** environ;

namespace tov::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Finds a program's windows with xdotool and asks one to close as a window manager's close
// button does (WM_DELETE_WINDOW). libX11 is already loaded for GTK; the three calls are looked
// up at run time, with the client-message layout spelled out here.
class X11 {
 public:
  X11() {
    m_open = symbol<void* (*)(const char*)>("XOpenDisplay");
    m_close_display = symbol<int (*)(void*)>("XCloseDisplay");
    m_atom = symbol<unsigned long (*)(void*, const char*, int)>("XInternAtom");
    m_send = symbol<int (*)(void*, unsigned long, int, long, void*)>("XSendEvent");
    m_flush = symbol<int (*)(void*)>("XFlush");
    if (m_open && m_close_display && m_atom && m_send && m_flush) m_display = m_open(nullptr);
  }
  ~X11() {
    if (m_display) m_close_display(m_display);
  }
  bool ok() const { return m_display != nullptr; }

  // The mapped top-level window of the process with exactly that title, if any.
  std::optional<unsigned long> visible_window(pid_t pid, const std::string& title) {
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                " --name '^" + title + "$' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return std::nullopt;
    char line[64] = {};
    std::optional<unsigned long> found;
    if (fgets(line, sizeof line, out)) found = std::stoul(line);
    pclose(out);
    return found;
  }

  void request_close(unsigned long window) {
    struct ClientMessage {
      int type;
      unsigned long serial;
      int send_event;
      void* display;
      unsigned long window;
      unsigned long message_type;
      int format;
      long data[5];
    };
    union {
      ClientMessage client;
      long pad[24];
    } event{};
    constexpr int kClientMessage = 33;
    event.client.type = kClientMessage;
    event.client.window = window;
    event.client.message_type = m_atom(m_display, "WM_PROTOCOLS", 0);
    event.client.format = 32;
    event.client.data[0] = static_cast<long>(m_atom(m_display, "WM_DELETE_WINDOW", 0));
    event.client.data[1] = 0;  // CurrentTime
    m_send(m_display, window, 0, 0, &event);
    m_flush(m_display);
  }

 private:
  template <typename F>
  static F symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  }

  void* (*m_open)(const char*) = nullptr;
  int (*m_close_display)(void*) = nullptr;
  unsigned long (*m_atom)(void*, const char*, int) = nullptr;
  int (*m_send)(void*, unsigned long, int, long, void*) = nullptr;
  int (*m_flush)(void*) = nullptr;
  void* m_display = nullptr;
};

// The program under test: beside this test in the build tree, or TOV_PROGRAM.
std::string program_path() {
  if (const char* set = std::getenv("TOV_PROGRAM"); set && *set) return set;
  fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path().parent_path() / "src" / "app" / "exe" / "tovrelin")
      .string();
}

// One start of the program on a private session bus.
class ProgramRun {
 public:
  ProgramRun(const fs::path& root, int number) : m_root(root) {
    m_err = root / ("stderr-" + std::to_string(number) + ".log");
    m_pid_file = root / ("pid-" + std::to_string(number));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 ||
          entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("HOME=" + (root / "home").string());
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    const std::string script = "echo $$ > '" + m_pid_file.string() + "'; exec \"$0\"";
    std::vector<std::string> args = {"dbus-run-session"};
    // The test session's own bus file: the program's bus starts only what the tests mean to.
    if (const char* config = std::getenv("TOV_TEST_BUS_CONFIG")) {
      args.push_back(std::string("--config-file=") + config);
    }
    for (const char* arg : {"--", "sh", "-c"}) args.emplace_back(arg);
    args.push_back(script);
    args.push_back(program_path());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Neither the program nor what its session bus starts (the accessibility bus, web
    // processes) may keep the test's own output open after the test: CTest waits for it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnp(&m_bus_pid, "dbus-run-session", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramRun() {
    if (m_bus_pid > 0 && !m_status) {
      if (pid_t pid = program_pid(); pid > 0) kill(pid, SIGKILL);
      wait_exit(10s);
    }
  }

  // The program's own process id (the shell before it became the program).
  pid_t program_pid() {
    wait_until([&] { return !file_text(m_pid_file).empty(); }, 20s);
    std::string text = file_text(m_pid_file);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
  }
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 60s) {
    wait_until(
        [&] {
          int status = 0;
          if (waitpid(m_bus_pid, &status, WNOHANG) == m_bus_pid) m_status = status;
          return m_status.has_value();
        },
        timeout);
    if (!m_status) return std::nullopt;
    return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : 128 + WTERMSIG(*m_status);
  }
  std::string err() const { return file_text(m_err); }

 private:
  fs::path m_root;
  fs::path m_err;
  fs::path m_pid_file;
  pid_t m_bus_pid = 0;
  std::optional<int> m_status;
};

class AppShellRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x11.ok()) << "no X display";
    ASSERT_TRUE(fs::exists(program_path())) << program_path();
    root = temp_dir("run");
  }

  fs::path profile() const { return root / "data" / config::app_id(); }
  void complete_setup() {
    fs::create_directories(profile());
    std::ofstream(profile() / "settings.json") << R"({"bui_complete": true})";
  }
  std::optional<unsigned long> wait_window(ProgramRun& run, const std::string& title) {
    pid_t pid = run.program_pid();
    std::optional<unsigned long> window;
    wait_until([&] { return (window = x11.visible_window(pid, title)).has_value(); });
    return window;
  }

  X11 x11;
  fs::path root;
  const std::string kUnclean =
      R"({"outcome":"unclean","version":null,"started_version":"1.0.0-preview.12"})";
};

TEST_F(AppShellRunTest, QuittingWritesACleanRun) {
  complete_setup();
  ProgramRun run(root, 1);
  auto main = wait_window(run, "Tovrelin");
  ASSERT_TRUE(main) << run.err();
  EXPECT_EQ(file_text(profile() / "run.json"), kUnclean);
  x11.request_close(*main);
  EXPECT_EQ(run.wait_exit(), 0) << run.err();
  EXPECT_EQ(file_text(profile() / "run.json"),
            R"({"outcome":"clean","version":null,"started_version":"1.0.0-preview.12"})");
}

TEST_F(AppShellRunTest, AKilledRunStaysUncleanAndTheNextStartReportsIt) {
  complete_setup();
  {
    ProgramRun first(root, 1);
    ASSERT_TRUE(wait_window(first, "Tovrelin")) << first.err();
    kill(first.program_pid(), SIGKILL);
    first.wait_exit();
  }
  EXPECT_EQ(file_text(profile() / "run.json"), kUnclean);

  ProgramRun second(root, 2);
  auto main = wait_window(second, "Tovrelin");
  ASSERT_TRUE(main) << second.err();
  EXPECT_NE(second.err().find("[RUN] previous run: Unclean (version 1.0.0-preview.12)\n"),
            std::string::npos)
      << second.err();
  x11.request_close(*main);
  EXPECT_EQ(second.wait_exit(), 0);
}

TEST_F(AppShellRunTest, ANewProfileShowsTheSetupWindowBeforeMain) {
  ProgramRun run(root, 1);
  auto setup = wait_window(run, "Welcome to Tovrelin");
  ASSERT_TRUE(setup) << run.err();
  EXPECT_FALSE(x11.visible_window(run.program_pid(), "Tovrelin"));
  x11.request_close(*setup);
  auto main = wait_window(run, "Tovrelin");
  ASSERT_TRUE(main) << run.err();
  // Profile files reach the disk a moment after the change, from the writer's thread.
  EXPECT_TRUE(wait_until([&] {
    return file_text(profile() / "settings.json").find("\"bui_complete\": true") !=
           std::string::npos;
  }));
  x11.request_close(*main);
  EXPECT_EQ(run.wait_exit(), 0);
}

// The interface reports ready: a window with nothing to restore gets a new-tab page, and the
// change is saved; the next start, with a saved session, reopens its tabs, loading the one it
// shows, and keeps every tab in the session.
TEST_F(AppShellRunTest, TheReadyInterfaceGetsANewTabAndASavedSessionComesBack) {
  complete_setup();
  {
    ProgramRun first(root, 1);
    auto main = wait_window(first, "Tovrelin");
    ASSERT_TRUE(main) << first.err();
    ASSERT_TRUE(wait_until([&] {
      return file_text(profile() / "session.json").find("tovrelin//newtab") != std::string::npos;
    })) << first.err();
    x11.request_close(*main);
    EXPECT_EQ(first.wait_exit(), 0);
  }

  LocalHttpServer server;
  std::ofstream(profile() / "session.json")
      << R"({"windows":[{"tabs":[{"url":")" << server.url("/page/one") << R"("},{"url":")"
      << server.url("/page/two") << R"("}]}]})";
  ProgramRun second(root, 2);
  auto main = wait_window(second, "Tovrelin");
  ASSERT_TRUE(main) << second.err();
  EXPECT_TRUE(wait_until([&] { return server.asked("/page/two"); })) << second.err();
  // The tab not shown waits for its first showing.
  EXPECT_FALSE(server.asked("/page/one"));
  x11.request_close(*main);
  EXPECT_EQ(second.wait_exit(), 0);
  const std::string saved = file_text(profile() / "session.json");
  EXPECT_NE(saved.find(server.url("/page/one")), std::string::npos) << saved;
  EXPECT_NE(saved.find(server.url("/page/two")), std::string::npos) << saved;
}

}  // namespace
}  // namespace tov::testing
