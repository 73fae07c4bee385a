// Keys typed right after a shortcut that opens a field of the chrome wait for the field, then
// reach it: how fast, with the real interface in a real window. Ctrl+L and 33 letters go to
// the window as one burst from the display (a fast typist's address); measured in the
// interface's own clock, from the moment its address field takes the caret until the field
// holds all 33 letters (the held keys' way in: letters per second), and from the shortcut
// until then (the whole wait a user sees). Needs a display and a session bus:
//   bash scripts/with-session.sh build/bench/harness/held_keys_bench
#include <gtk/gtk.h>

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
#include "platform/shell/gtk_shell.h"
#include "platform/shell/shell_app.h"
#include "platform/pages/tab_views.h"
#include "support/web_view.h"
#include "integration/support/window_key_event.h"

using namespace tov;
using bench::Clock;

namespace {

constexpr const char* kAddress = "https://example.org/articles/9911";  // 33 letters

bool spin_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  return bench::spin_until(done, timeout, 100);
}
std::optional<std::string> run_js(WebKitWebView* view, const std::string& body) {
  return bench::run_js(view, body, std::chrono::seconds(60), 100);
}

using tov::testing::key_event;

void tap(GtkWindow* window, guint keyval, guint state = 0) {
  key_event(window, GDK_KEY_PRESS, keyval, state);
  key_event(window, GDK_KEY_RELEASE, keyval, state);
}

struct Sample {
  double letters_per_second;
  double shortcut_to_text_ms;
};

std::optional<Sample> one_burst(GtkWindow* window, WebKitWebView* view) {
  run_js(view,
         "window.__held = { caret: 0, done: 0 };"
         "const field = () => document.querySelector('.address-input');"
         "document.addEventListener('focusin', (e) => {"
         "  if (e.target === field() && !__held.caret) __held.caret = performance.now(); }, true);"
         "document.addEventListener('input', (e) => {"
         "  if (e.target === field() && e.target.value === " +
             std::string("'") + kAddress +
             "') __held.done = performance.now(); }, true);"
             "window.__held.start = performance.now(); return 1;");
  key_event(window, GDK_KEY_PRESS, GDK_KEY_Control_L, 0);
  tap(window, GDK_KEY_l, GDK_CONTROL_MASK);
  key_event(window, GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
  for (const char* c = kAddress; *c; ++c)
    tap(window, gdk_unicode_to_keyval(static_cast<guint>(*c)));
  std::optional<Sample> sample;
  spin_until(
      [&] {
        auto r = run_js(view,
                        "return __held.done ? [__held.done - __held.caret, "
                        "__held.done - __held.start] : null;");
        if (!r || *r == "null") return false;
        double delivery = 0, whole = 0;
        if (std::sscanf(r->c_str(), "[%lf,%lf]", &delivery, &whole) != 2) return false;
        const double letters = std::char_traits<char>::length(kAddress);
        sample = Sample{letters / (std::max(delivery, 0.1) / 1000.0), whole};
        return true;
      },
      std::chrono::seconds(60));
  // Escape twice: the suggestions close, then the edit ends and the keyboard goes back.
  tap(window, GDK_KEY_Escape);
  spin_until([] { return false; }, std::chrono::seconds(0));
  tap(window, GDK_KEY_Escape);
  spin_until(
      [&] {
        auto r = run_js(
            view,
            "return document.activeElement?.className?.includes?.('address-input') ?? false;");
        return r && *r == "false";
      },
      std::chrono::seconds(10));
  return sample;
}

}  // namespace

int main() {
  auto started = bench::start_gui_bench("held-keys-bench");
  if (!started) return 1;
  const std::filesystem::path root = *started;
  CommandTable table;
  browser::register_browser_commands(table);
  platform::ShellOptions options;
  options.commands = &table;
  options.interface_data_dir = (root / "interface").string();
  platform::ShellApp app(options);
  auto state = std::make_shared<browser::BrowserState>();
  state->window_manager.lock()->register_main_window(root / "profile");
  app.manage(state);
  app.build(platform::generate_context(), {"held_keys_bench"});
  platform::install_tab_views(app);
  WindowSpec spec;
  spec.label = "main";
  app.shell()->create_window(spec);
  app.shell()->show_window("main");
  GtkWindow* window = app.gtk_shell()->gtk_window("main");
  WebKitWebView* view = app.gtk_shell()->web_view("main");
  if (!spin_until(
          [&] {
            auto r = run_js(view,
                            "return document.querySelector('.address-input, .address-display, "
                            "#root > *') !== null;");
            return r && *r == "true";
          },
          std::chrono::seconds(60))) {
    std::fprintf(stderr, "the interface did not come up\n");
    return 1;
  }
  spin_until([] { return false; }, std::chrono::seconds(1));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));

  one_burst(window, view);  // warm-up: the field and its suggestions are built once
  std::vector<double> rates, waits;
  for (int i = 0; i < 15; ++i) {
    auto sample = one_burst(window, view);
    if (!sample) continue;
    rates.push_back(sample->letters_per_second);
    waits.push_back(sample->shortcut_to_text_ms);
  }
  if (rates.empty()) {
    std::fprintf(stderr, "the address field never held the typed address\n");
    return 1;
  }
  std::printf(
      "held keys after Ctrl+L, 33 letters at once: into the field at %.0f letters/s (median), "
      "shortcut to full text %.1f ms (median of %zu)\n",
      bench::median(rates), bench::median(waits), rates.size());
  std::fflush(stdout);
  std::filesystem::remove_all(root);
  std::_Exit(0);
}
