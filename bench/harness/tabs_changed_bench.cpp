// `tabs-changed` with a full window: the browser's own emit of a window holding 100 tabs, to the
// real interface in a real window, whose chrome redraws its strip from it. Measured natively:
// from the emit until a listener registered after the chrome's own acknowledges with a command
// (so one command's way back is included; the bridge benchmark gives that alone), and the
// emit call itself. Needs a display and a session bus:
//   bash scripts/with-session.sh build/bench/harness/tabs_changed_bench
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/commands/browser_commands.h"
#include "browser/model/browser_state.h"
#include "browser/tabs/tab_command_operations.h"
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "platform/pages/tab_views.h"
#include "support/web_view.h"

using namespace tov;
using bench::Clock;

namespace {

// A short idle between loop turns: the figures are a few milliseconds.
bool spin_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  return bench::spin_until(done, timeout, 100);
}
std::optional<std::string> run_js(WebKitWebView* view, const std::string& body) {
  return bench::run_js(view, body, std::chrono::seconds(60), 100);
}

void fill_window(browser::BrowserState& state, int count) {
  auto windows = state.windows.lock();
  auto& window = browser::window_record(*windows, "main");
  window.tabs.clear();
  for (int i = 1; i <= count; ++i) {
    browser::Tab tab;
    tab.id = tab.label = "tab-" + std::to_string(i);
    tab.url = "https://example.com/articles/" + std::to_string(i) + "?ref=home#section";
    tab.title = "An article with a reasonably long title, number " + std::to_string(i);
    tab.target = browser::WebTarget{tab.url};
    tab.entries = {tab.target};
    tab.pinned = i <= 3;
    tab.active = i == count;
    window.tabs.push_back(std::move(tab));
  }
  window.active_tab = "tab-" + std::to_string(count);
}

struct Figures {
  double delivery_ms;
  double emit_us;
};

Figures measure(platform::ShellApp& app, std::atomic<int>& acks, int samples) {
  std::vector<double> delivery, emit;
  for (int i = 0; i < samples; ++i) {
    const int before = acks.load();
    auto start = Clock::now();
    browser::emit_tabs_changed(app, "main");
    auto emitted = Clock::now();
    if (!spin_until([&] { return acks.load() > before; }, std::chrono::seconds(30))) break;
    delivery.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    emit.push_back(std::chrono::duration<double, std::micro>(emitted - start).count());
  }
  if (delivery.empty()) return {-1, -1};
  return {bench::median(delivery), bench::median(emit)};
}

}  // namespace

int main() {
  auto started = bench::start_gui_bench("tabs-changed-bench");
  if (!started) return 1;
  const std::filesystem::path root = *started;
  std::atomic<int> acks{0};
  CommandTable table;
  browser::register_browser_commands(table);
  table.add("ack", RunMode::AtOnce, [&](const Call&) -> CommandResult {
    acks.fetch_add(1);
    return Json(nullptr);
  });
  platform::AppContext context = platform::generate_context();
  context.capability.commands.insert("ack");
  platform::ShellOptions options;
  options.commands = &table;
  options.interface_data_dir = (root / "interface").string();
  platform::ShellApp app(options);
  auto state = std::make_shared<browser::BrowserState>();
  app.manage(state);
  app.build(std::move(context), {"tabs_changed_bench"});
  platform::install_tab_views(app);
  WindowSpec spec;
  spec.label = "main";
  app.shell()->create_window(spec);
  app.shell()->show_window("main");
  WebKitWebView* view = app.gtk_shell()->web_view("main");
  if (!spin_until(
          [&] {
            auto r = run_js(view, "return document.querySelector('#root > *') !== null;");
            return r && *r == "true";
          },
          std::chrono::seconds(60))) {
    std::fprintf(stderr, "the interface did not come up\n");
    return 1;
  }
  // Let the chrome finish its own start (its listeners come before ours).
  spin_until([] { return false; }, std::chrono::seconds(1));
  run_js(view,
         "await window.__TOVRELIN__.listen('tabs-changed', () => "
         "window.__TOVRELIN__.invoke('ack'), 'window'); return 1;");

  for (int count : {1, 100}) {
    fill_window(*state, count);
    measure(app, acks, 20);  // warm-up: the chrome builds its strip once
    Figures f = measure(app, acks, 200);
    std::printf(
        "tabs-changed, %3d tabs: emit to interface ack  median %.3f ms  (emit call %.1f us)\n",
        count, f.delivery_ms, f.emit_us);
  }
  std::fflush(stdout);
  std::filesystem::remove_all(root);
  std::_Exit(0);
}
