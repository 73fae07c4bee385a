// Command round trips and event delivery between an interface view and the native side,
// measured natively (a page's clock has only millisecond resolution): the interval between
// consecutive arrivals of a page loop that awaits each call is one full round trip.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "support/web_view.h"

using namespace tov;
using bench::Clock;

namespace {

using bench::spin_until;
// The body is the inside of a function that may await, so it needs a return to answer a value. The
// limit has to cover a whole loop of 1000 calls, since the answer comes after the last one.
std::optional<std::string> run_js(WebKitWebView* view, const std::string& body) {
  return bench::run_js(view, body, std::chrono::seconds(120));
}

// Command handlers record their arrival here. The lock allows for a handler that runs on another
// thread than the one reading the times.
struct Arrivals {
  std::mutex mutex;
  std::vector<Clock::time_point> times;
  void add() {
    std::lock_guard lock(mutex);
    times.push_back(Clock::now());
  }
  // Gives the gaps between neighbours and empties the list: arrivals at 0, 2 and 5 ms give 2 and
  // 3. So n arrivals make n - 1 samples, and none or one makes an empty result.
  std::vector<double> intervals_ms() {
    std::lock_guard lock(mutex);
    std::vector<double> out;
    for (size_t i = 1; i < times.size(); ++i)
      out.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    times.clear();
    return out;
  }
};

void report(const char* what, std::vector<double> v) {
  if (v.empty()) {
    std::printf("%-46s no samples\n", what);
    return;
  }
  std::printf("%-46s median %.3f ms  p95 %.3f ms  (n=%zu)\n", what, bench::median(v),
              bench::percentile(v, 95), v.size());
}

}  // namespace

int main() {
  auto started = bench::start_gui_bench("bridge-bench");
  if (!started) return 1;
  const std::filesystem::path root = *started;
  // The handlers hold a reference to this and the app's options a pointer to the table, so both
  // are declared before the app and outlive it.
  Arrivals arrivals;
  CommandTable table;
  table.add("ping", RunMode::AtOnce, [&](const Call&) -> CommandResult {
    arrivals.add();
    return Json(nullptr);
  });
  table.add("ping_task", RunMode::Task, [&](const Call&) -> CommandResult {
    arrivals.add();
    return Json(nullptr);
  });
  // Answers its own arguments, so a large payload crosses the bridge in both directions.
  table.add("echo", RunMode::AtOnce, [&](const Call& call) -> CommandResult {
    arrivals.add();
    return call.args;
  });
  platform::AppContext context = platform::generate_context();
  // The commands are named in the context's capability as well as in the table, and before the
  // context is moved into build.
  for (const char* name : {"ping", "ping_task", "echo"}) context.capability.commands.insert(name);
  platform::ShellOptions options;
  options.commands = &table;
  options.interface_data_dir = (root / "interface").string();
  platform::ShellApp app(options);
  app.build(std::move(context), {"bridge_bench"});
  WindowSpec spec;
  spec.label = "main";
  app.shell()->create_window(spec);
  WebKitWebView* view = app.gtk_shell()->web_view("main");
  // The page loads on its own time, so this asks again until the interface's object exists.
  // Answers come back as JSON text, hence the comparison with "true".
  if (!spin_until(
          [&] {
            auto r = run_js(view, "return typeof window.__TOVRELIN__ === 'object';");
            return r && *r == "true";
          },
          std::chrono::seconds(60))) {
    std::fprintf(stderr, "the interface did not come up\n");
    return 1;
  }

  const int kCalls = 1000;
  for (const char* cmd : {"ping", "ping_task"}) {
    run_js(view, "for (let i = 0; i < 50; i++) await window.__TOVRELIN__.invoke('" +
                     std::string(cmd) + "'); return 1;");  // warm-up
    // Called for its clearing: it drops the warm-up's arrivals, and with them the pause between
    // the two loops, which would otherwise count as a round trip.
    arrivals.intervals_ms();
    auto start = Clock::now();
    run_js(view, "for (let i = 0; i < " + std::to_string(kCalls) +
                     "; i++) await window.__TOVRELIN__.invoke('" + cmd + "'); return 1;");
    // Includes starting the script and getting its answer back, which the intervals between
    // arrivals leave out.
    double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    report((std::string("round trip, ") + cmd + " (1000 sequential)").c_str(),
           arrivals.intervals_ms());
    std::printf("%-46s %.1f ms for 1000\n", "  whole loop", total);
  }
  std::string big(100 * 1024, 'x');
  // The page builds the 100 KiB string once, before the loop, so making it isn't part of the
  // intervals. The 100 calls give 99 of them.
  run_js(view,
         "const s = 'x'.repeat(102400); for (let i = 0; i < 100; i++) "
         "await window.__TOVRELIN__.invoke('echo', {s}); return 1;");
  report("round trip, echo of 100 KiB (100 sequential)", arrivals.intervals_ms());

  // Events: a burst of small events, then one script that runs after all of them.
  run_js(view,
         "window.__n = 0; await window.__TOVRELIN__.listen('tick', () => window.__n++, "
         "'window'); return 1;");
  std::vector<double> per_event;
  for (int round = 0; round < 5; ++round) {
    // Back to zero before the burst, because the wait below looks for exactly 1000.
    run_js(view, "window.__n = 0; return 1;");
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) app.emit_to("main", "tick", Json{{"i", i}, {"tab", "tab-1"}});
    // Delivery is complete when the page's own counter says so. The asking costs round trips too,
    // but these are spread over 1000 events.
    spin_until(
        [&] {
          auto r = run_js(view, "return window.__n;");
          return r && *r == std::to_string(kCalls);
        },
        std::chrono::seconds(60));
    // One sample is a round's average: a burst that takes 50 ms counts as 0.05 ms per event. The
    // report thus has five samples, and its p95 speaks of rounds, not of single events.
    per_event.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                        kCalls);
  }
  report("event delivery, burst of 1000 (per event)", per_event);
  std::filesystem::remove_all(root);
  return 0;
}
