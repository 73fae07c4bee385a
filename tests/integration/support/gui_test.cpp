/*
 * Runs the GLib main context by hand, so that tests written as plain sequential code can wait for
 * windows, page scripts and processes. spin_until is the base: run_js starts a script and spins
 * until the callback has filled in its outcome, and open_window in turn spins on run_js until the
 * interface answers. Folders made by temp_dir gather in one list, which the global environment
 * deletes from disk after the tests. In a fixture, start must come before open_window or view,
 * which go through the shell and app it sets.
 */
#include "gui_test.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/shell/gtk_shell.h"

namespace tov::testing {

namespace {

// Built on first use, so the list is ready whichever file's static initialisation asks for it
// first.
std::vector<std::string>& temp_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

// Every test program gets its own home and XDG folders and a display connection.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string root = temp_dir("home");
    // GLib works out its user folders once and keeps them, so the variables must be set before GTK
    // starts.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb-run";
  }
  void TearDown() override {
    for (const auto& dir : temp_dirs()) {
      // With an error code, a folder that is already gone or cannot be removed does not throw and
      // stop the rest.
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The clock is read only after `done` has said no: a zero timeout still gets one check, and a
  // slow `done` can run past the deadline.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Does not block when nothing is ready, so a condition that wakes no event source, such as a
    // change in another process, is still noticed about a millisecond later.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void spin_for(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  spin_until([&] { return std::chrono::steady_clock::now() > deadline; }, duration * 2);
}

Result<Json> run_js(WebKitWebView* view, const std::string& body,
                    std::chrono::milliseconds timeout) {
  struct Outcome {
    std::optional<Result<Json>> result;
  };
  // Held twice, here and through `keep` by the callback: after a time-out the late callback still
  // writes into a live Outcome.
  auto outcome = std::make_shared<Outcome>();
  auto* keep = new std::shared_ptr<Outcome>(outcome);
  // The value crosses as JSON text: WebKit hands objects over without their member order.
  std::string wrapped =
      "const __value = await (async () => {\n" + body +
      "\n})();\nreturn __value === undefined ? undefined : JSON.stringify(__value);";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the heap-held pointer back, so each return below frees it.
        std::unique_ptr<std::shared_ptr<Outcome>> out(static_cast<std::shared_ptr<Outcome>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*out)->result = Result<Json>(Error{error ? error->message : "script failed"});
          if (error) g_error_free(error);
          return;
        }
        Json json = nullptr;
        if (jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          // Parsing with exceptions off, as none may pass through the C code that calls this. A
          // script's "x" arrives as the text "\"x\"" and parses back to x; undefined is no string
          // and stays null.
          json = text ? Json::parse(text, nullptr, false) : Json(nullptr);
          g_free(text);
        }
        g_object_unref(value);
        (*out)->result = Result<Json>(std::move(json));
      },
      keep);
  if (!spin_until([&] { return outcome->result.has_value(); }, timeout))
    return Error{"the script did not finish in time"};
  return *outcome->result;
}

void start_js(WebKitWebView* view, const std::string& body) {
  // The inner function is not awaited, and the line break before the closing brace keeps a
  // trailing // comment in `body` from swallowing it.
  const std::string wrapped = "(async () => {\n" + body + "\n})();\nreturn undefined;";
  webkit_web_view_call_async_javascript_function(view, wrapped.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
}

namespace {

// The parent of a process, from /proc/<pid>/stat (the name in brackets may hold spaces).
int parent_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last bracket ends the name: "42 (a) b) S 7" leaves " S 7", so the state is S and the
  // parent 7. A process that has gone gives empty text and 0, which ends the caller's walk.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

std::string name_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

}  // namespace

namespace {

// The processes under this test program whose names begin with one of `names` (the kernel keeps
// 15 characters of a name).
std::vector<int> own_processes_named(std::initializer_list<std::string_view> names) {
  std::vector<int> found;
  const int self = static_cast<int>(getpid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    const std::string comm = name_of(pid);
    if (std::none_of(names.begin(), names.end(),
                     [&](std::string_view prefix) { return comm.starts_with(prefix); })) {
      continue;
    }
    // Climbs from the parent, so helpers started by other helpers count too, while the test
    // program itself does not. The walk ends at pid 1 or 0, or after 16 ancestors.
    for (int up = parent_of(pid), hops = 0; up > 1 && hops < 16; up = parent_of(up), ++hops) {
      if (up == self) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

}  // namespace

std::vector<int> own_web_processes() {
  // The kernel's 15 characters of WebKitWebProcess, without the final s.
  return own_processes_named({"WebKitWebProces"});
}

std::vector<int> own_sandbox_helpers() {
  return own_processes_named({"bwrap", "xdg-dbus-proxy"});
}

std::string temp_dir(const std::string& name) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("tovrelin-" + name + "-XXXXXX")).string();
  // g_mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  char* made = g_mkdtemp(buffer.data());
  if (!made) return {};
  temp_dirs().push_back(made);
  return made;
}

platform::AppContext context_granting(std::initializer_list<const char*> commands) {
  platform::AppContext context = platform::generate_context();
  for (const char* name : commands) context.capability.commands.insert(name);
  return context;
}

void ShellFixture::SetUp() {
  data_dir = temp_dir("interface");
}

void ShellFixture::TearDown() {
  app.reset();
  // Lets the main context run what closing the app left queued before the next test starts.
  spin_for(std::chrono::milliseconds(50));
}

void ShellFixture::start(platform::AppContext context, platform::ShellOptions options) {
  // `table` is declared ahead of `app`, so it outlives the app that is given its address.
  options.commands = &table;
  if (options.interface_data_dir.empty()) options.interface_data_dir = data_dir;
  app = std::make_unique<platform::ShellApp>(options);
  app->build(std::move(context), {"tovrelin"});
  shell = app->shell();
}

void ShellFixture::open_window(const std::string& label) {
  WindowSpec spec;
  spec.label = label;
  auto created = shell->create_window(spec);
  ASSERT_TRUE(created) << created.message();
  // The start page loads; the bridge script runs before any of its own scripts.
  bool ready = spin_until([&] {
    // While the page is still loading, an error or a false answer only means another try.
    auto r = run_js(view(label),
                    "return typeof window.__TOVRELIN__ === 'object' && "
                    "location.href.startsWith('tovrelin-ui://app/');");
    return r && r->is_boolean() && r->get<bool>();
  });
  ASSERT_TRUE(ready) << "the interface of " << label << " did not come up";
}

WebKitWebView* ShellFixture::view(const std::string& label) {
  return app->gtk_shell()->web_view(label);
}

}  // namespace tov::testing
