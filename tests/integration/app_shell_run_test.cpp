// The real program, started and ended as a user would: the run record after a quit and after a
// kill, and the first-run setup window. Each start gets its own profile folders and its own
// session bus, so runs of other tests on the same display never meet it.

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "gui_test.h"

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

// The few Xlib calls a window manager would make to find a program's windows and ask one to
// close. libX11 is already loaded for GTK; its functions are looked up at run time.
class X11 {
 public:
  X11() {
    m_open = symbol<Display* (*)(const char*)>("XOpenDisplay");
    m_close_display = symbol<int (*)(Display*)>("XCloseDisplay");
    m_atom = symbol<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
    m_query_tree =
        symbol<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>("XQueryTree");
    m_free = symbol<int (*)(void*)>("XFree");
    m_property =
        symbol<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                       unsigned long*, unsigned char**)>("XGetWindowProperty");
    m_attributes = symbol<Status (*)(Display*, Window, XWindowAttributes*)>("XGetWindowAttributes");
    m_send = symbol<Status (*)(Display*, Window, Bool, long, XEvent*)>("XSendEvent");
    m_flush = symbol<int (*)(Display*)>("XFlush");
    m_display = m_open(nullptr);
  }
  ~X11() {
    if (m_display) m_close_display(m_display);
  }

  // The mapped top-level window of the process with that title, if any.
  std::optional<Window> visible_window(pid_t pid, const std::string& title) {
    Window root = DefaultRootWindow(m_display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!m_query_tree(m_display, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      Window w = children[i];
      if (cardinal(w, "_NET_WM_PID") != static_cast<unsigned long>(pid)) continue;
      XWindowAttributes attributes{};
      if (!m_attributes(m_display, w, &attributes) || attributes.map_state != IsViewable) continue;
      if (text(w, "_NET_WM_NAME") == title) found = w;
    }
    if (children) m_free(children);
    return found;
  }

  // WM_DELETE_WINDOW, as the close button of a window manager sends it.
  void request_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_atom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(m_atom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    m_send(m_display, window, False, NoEventMask, &event);
    m_flush(m_display);
  }

  bool ok() const { return m_display != nullptr; }

 private:
  template <typename F>
  static F symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  }

  std::string raw_property(Window w, const char* name, Atom type, int* format_out) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (m_property(m_display, w, m_atom(m_display, name, False), 0, 1024, False, type, &actual,
                   &format, &items, &after, &data) == Success &&
        data) {
      if (format == 8) out.assign(reinterpret_cast<char*>(data), items);
      if (format == 32 && items > 0) {
        out = std::to_string(*reinterpret_cast<unsigned long*>(data));
      }
      *format_out = format;
    }
    if (data) m_free(data);
    return out;
  }
  unsigned long cardinal(Window w, const char* name) {
    int format = 0;
    std::string value = raw_property(w, name, XA_CARDINAL, &format);
    return format == 32 && !value.empty() ? std::stoul(value) : 0;
  }
  std::string text(Window w, const char* name) {
    int format = 0;
    return raw_property(w, name, m_atom(m_display, "UTF8_STRING", False), &format);
  }

  Display* (*m_open)(const char*);
  int (*m_close_display)(Display*);
  Atom (*m_atom)(Display*, const char*, Bool);
  Status (*m_query_tree)(Display*, Window, Window*, Window*, Window**, unsigned*);
  int (*m_free)(void*);
  int (*m_property)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                    unsigned long*, unsigned char**);
  Status (*m_attributes)(Display*, Window, XWindowAttributes*);
  Status (*m_send)(Display*, Window, Bool, long, XEvent*);
  int (*m_flush)(Display*);
  Display* m_display = nullptr;
};

// The program under test: beside this test in the build tree, or TOV_PROGRAM.
std::string program_path() {
  if (const char* set = std::getenv("TOV_PROGRAM"); set && *set) return set;
  fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path().parent_path() / "src" / "app" / "exe" / "tovrelin")
      .string();
}

// One start of the program on a private session bus.
class Run {
 public:
  Run(const fs::path& root, int number) : m_root(root) {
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
    std::vector<std::string> args = {"dbus-run-session", "--", "sh", "-c", script, program_path()};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnp(&m_bus_pid, "dbus-run-session", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Run() {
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

  fs::path profile() const { return root / "data" / "app.tovrelin.Browser"; }
  void complete_setup() {
    fs::create_directories(profile());
    std::ofstream(profile() / "settings.json") << R"({"bui_complete": true})";
  }
  std::optional<Window> wait_window(Run& run, const std::string& title) {
    pid_t pid = run.program_pid();
    std::optional<Window> window;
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
  Run run(root, 1);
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
    Run first(root, 1);
    ASSERT_TRUE(wait_window(first, "Tovrelin")) << first.err();
    kill(first.program_pid(), SIGKILL);
    first.wait_exit();
  }
  EXPECT_EQ(file_text(profile() / "run.json"), kUnclean);

  Run second(root, 2);
  auto main = wait_window(second, "Tovrelin");
  ASSERT_TRUE(main) << second.err();
  EXPECT_NE(second.err().find("[RUN] previous run: Unclean (version 1.0.0-preview.12)\n"),
            std::string::npos)
      << second.err();
  x11.request_close(*main);
  EXPECT_EQ(second.wait_exit(), 0);
}

TEST_F(AppShellRunTest, ANewProfileShowsTheSetupWindowBeforeMain) {
  Run run(root, 1);
  auto setup = wait_window(run, "Welcome to Tovrelin");
  ASSERT_TRUE(setup) << run.err();
  EXPECT_FALSE(x11.visible_window(run.program_pid(), "Tovrelin"));
  x11.request_close(*setup);
  auto main = wait_window(run, "Tovrelin");
  ASSERT_TRUE(main) << run.err();
  EXPECT_NE(file_text(profile() / "settings.json").find("\"bui_complete\": true"),
            std::string::npos);
  x11.request_close(*main);
  EXPECT_EQ(run.wait_exit(), 0);
}

}  // namespace
}  // namespace tov::testing
